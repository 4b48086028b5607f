/*
 * Converts paths between the two encodings, swapping separators while the text is in Shift-JIS.
 */
#include "platform/win32/native_path.h"

#include "platform/win32/shift_jis.h"

namespace platform {

bool EnginePathToNative(const std::string& engine, std::string* native) {
  std::string s = engine;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A second byte can equal '\\': in 0x95 0x5C 0x5C only the last byte becomes '/'.
    if (IsShiftJisLead(c))
      ++i;
    else if (c == '\\')
      s[i] = '/';
  }
  return ShiftJisToUtf8Exact(s, native);
}

bool NativePathToEngine(const std::string& native, std::string* engine) {
  std::string s;
  // Converts into a local, so a failure leaves `engine` as it was.
  if (!Utf8ToShiftJisExact(native, &s)) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsShiftJisLead(c))
      ++i;
    else if (c == '/')
      s[i] = '\\';
  }
  *engine = std::move(s);
  return true;
}

}  // namespace platform
