// Shift-JIS (code page 932) to and from UTF-8, for the edges where text
// leaves the engine (window titles, message boxes).
#pragma once

#include <string>

namespace platform {

// Bytes that do not convert become '?'; conversion never fails.
std::string ShiftJisToUtf8(const std::string& sjis);
std::string Utf8ToShiftJis(const std::string& utf8);

}  // namespace platform
