// Test hooks of the group writes: stop a group write after a number of its
// steps as a kill would (nothing removed, nothing finished), so a test can
// recover the folder from every moment; make the renames onto one name fail
// as a failing disk would.
#pragma once

#include <string>

namespace VeskGameSDK4th::Base::File::Hooks {

// Steps: each new file written, the note written, each rename. -1 (the
// default) never stops.
void SetGroupWriteStop(int steps);

// Every rename of a group (a write or a recovery) onto a file of this name
// (without folder) fails with `error` (an errno value), until called again;
// an empty name lets every rename through.
void SetGroupRenameFailure(const std::string& name, int error);

}  // namespace VeskGameSDK4th::Base::File::Hooks
