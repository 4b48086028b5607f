// Test hook of the group writes: stop a group write after a number of its
// steps as a kill would (nothing removed, nothing finished), so a test can
// recover the folder from every moment.
#pragma once

namespace VeskGameSDK4th::Base::File::Hooks {

// Steps: each new file written, the note written, each rename. -1 (the
// default) never stops.
void SetGroupWriteStop(int steps);

}  // namespace VeskGameSDK4th::Base::File::Hooks
