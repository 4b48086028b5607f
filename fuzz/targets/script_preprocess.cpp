// Scene-script preprocessing: comments removed and #include directives
// expanded, as the script host does before compiling. Input: up to three
// files separated by a NUL byte pair, served from memory as "main.nut",
// "a.nut" and "sub\b.nut", so includes can name one another (and loop).
#include <algorithm>
#include <string>

#include "fuzz_target.h"
#include "gamebase/script_file_reader.h"

namespace {

using VeskGameSDK4th::GameBase::ReadScriptFile;
using VeskGameSDK4th::GameBase::ScriptIncludeList;

const char* const kNames[] = {"main.nut", "a.nut", "sub\\b.nut"};

void Run(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string files[3];
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? input.find(std::string("\0\0", 2), start) : std::string::npos;
    files[i] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  auto source = [&](const std::string& key, std::string* bytes) {
    for (int i = 0; i < 3; ++i)
      if (key == kNames[i]) {
        *bytes = files[i];
        return true;
      }
    return false;
  };
  ScriptIncludeList included;
  std::string out;
  VeskGameSDK4th::GameBase::ScriptLineMap map;
  const bool read = ReadScriptFile(kNames[0], &included, &out, source, &map);
  // Every output line has an origin in a file that was read, at a line of it.
  const std::size_t outLines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1;
  for (std::size_t line = 1; read && line <= outLines; ++line) {
    VeskGameSDK4th::GameBase::ScriptLineMap::Origin origin;
    if (!map.Find(static_cast<int>(line), 0, &origin) || !map.Find(static_cast<int>(line), 1000, &origin) ||
        origin.line < 1 || std::find(included.begin(), included.end(), origin.key) == included.end())
      __builtin_trap();
  }
  // Without directives or block comments every line feed stays, so each line
  // keeps its number, a lead byte before a line feed included.
  if (read && files[0].find('#') == std::string::npos && files[0].find("/*") == std::string::npos) {
    if (outLines != static_cast<std::size_t>(std::count(files[0].begin(), files[0].end(), '\n')) + 1) __builtin_trap();
    for (std::size_t line = 1; line <= outLines; ++line) {
      VeskGameSDK4th::GameBase::ScriptLineMap::Origin origin;
      if (!map.Find(static_cast<int>(line), 0, &origin) || origin.line != static_cast<int>(line)) __builtin_trap();
    }
  }
  // Each file is read at most once and preprocessing only removes bytes. A
  // name that could not be read is listed too: one at most, and only when
  // the whole read failed.
  std::size_t unknown = 0;
  for (const std::string& key : included)
    if (key != kNames[0] && key != kNames[1] && key != kNames[2]) ++unknown;
  if (unknown > (read ? 0u : 1u) || included.size() - unknown > 3 || out.size() > size) __builtin_trap();
  // The numbers past the int range the host names: digits at a line of the
  // text, and past the range.
  for (const auto& number : VeskGameSDK4th::GameBase::FindNumbersPastIntRange(out)) {
    if (number.line < 1 || static_cast<std::size_t>(number.line) > outLines || number.digits.size() < 10 ||
        number.digits.find_first_not_of("0123456789") != std::string::npos)
      __builtin_trap();
    if (VeskGameSDK4th::GameBase::DescribeNumberPastRange(number).empty()) __builtin_trap();
  }
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  const std::string nul2("\0\0", 2);
  const std::string texts[] = {
      "#include \"a.nut\"\nprint(1); // comment\nlocal s = \"//not\";\n/* block */ x <- 2;",
      "#include <sub\\b.nut>\n#include \"a.nut\"\n" + nul2 + "#include \"main.nut\"\na <- 1;" + nul2 +
          "#include \"..\\a.nut\"\nb <- \"\x83\x2F/\";",
      "#include \"..\\..\\etc\\passwd\"\n" + nul2 + "/* unclosed",
      "# lone hash\n#include",
      "\x82",
      "x = 3000000000 + -2147483648;\ns = \"4000000000\\\"\x95\\\"; t = @\"5000000000\"\"\";",
  };
  for (const std::string& t : texts) seeds.push_back(vesk_fuzz::ToBytes(t));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(script_preprocess, Run, Seeds)
