// Paths at the edge between the engine and this machine: engine paths are
// Shift-JIS with '\' (or '/') separators, the disk's are UTF-8 with '/'.
#pragma once

#include <string>

namespace platform {

// The separators of a Shift-JIS path become '/' (the second byte of a
// two-byte character is never taken for one) and the text becomes UTF-8.
// False when the text is not valid Shift-JIS.
bool EnginePathToNative(const std::string& engine, std::string* native);
// The reverse: UTF-8 to Shift-JIS with '\' separators. False when the text has
// characters that Shift-JIS cannot hold.
bool NativePathToEngine(const std::string& native, std::string* engine);

}  // namespace platform
