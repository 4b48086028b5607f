// Scene scripts as the compiler sees them: comments removed and #include
// directives expanded, each file once per load. Names are read only through
// the file layer and only inside the game folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace VeskGameSDK4th::GameBase {

// The files read so far in one load, by key: the name made relative to the
// game folder ('\' between parts, "." and ".." resolved), compared exactly.
using ScriptIncludeList = std::vector<std::string>;

// Where each line of the preprocessed text came from. Includes start inside
// a line and block comments join lines, so one output line may hold pieces
// of several source lines: each piece is kept with the output column it
// starts at.
class ScriptLineMap {
 public:
  struct Origin {
    std::string key;
    int line = 0;
  };

  // The origin of output line `line` (1-based) at `column` (1-based, as the
  // compiler counts); column 0 asks for where the line's first statement
  // starts. False for a line the map does not know.
  bool Find(int line, int column, Origin* origin) const;

  // For the preprocessor: a piece of source line `line` of `key` starts at
  // the current end of `out`.
  void Mark(const std::string& out, const std::string& key, int line);
  void Clear();

 private:
  struct Piece {
    int column = 0;  // 0-based
    int file = 0;
    int line = 0;
    int firstContent = -1;  // output column of its first non-blank byte, -1 none yet
  };
  void _Scan(const std::string& out);

  std::vector<std::string> m_Files;
  std::vector<std::vector<Piece>> m_Lines;
  std::size_t m_Scanned = 0;  // bytes of out already counted
  std::size_t m_LineStart = 0;
};

// Gives the whole content of the file with that key; false when it cannot.
using ScriptFileSource = std::function<bool(const std::string& key, std::string* bytes)>;

// The key of a name read from a file whose folder has the key `folder` (""
// for the game folder itself). False, with a trace, for an empty or absolute
// name (a leading '\' or '/', a drive ':') and for one that climbs out of the
// game folder with "..".
bool MakeScriptFileKey(const std::string& folder, const std::string& name, std::string* key);

// Appends one file's bytes to out with comments removed and includes read
// through source. key: the file's own key, the base of its relative includes.
bool PreprocessScript(const std::string& key, const std::string& bytes, ScriptIncludeList* included,
                      std::string* out, const ScriptFileSource& source, ScriptLineMap* map = nullptr);

// Reads a file (by a name relative to the game folder) and everything it
// includes. A file whose key is already in the list adds nothing.
bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out,
                    const ScriptFileSource& source, ScriptLineMap* map = nullptr);
// The same through the file layer (plain files and archives).
bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out,
                    ScriptLineMap* map = nullptr);
// Why the last ReadScriptFile of this thread failed, as the maker reads it:
// "FILE:LINE: cannot include NAME" or "FILE: cannot be read".
const std::string& LastScriptReadError();

// For a script that does not compile: a hint when the file with that key is
// valid UTF-8 holding bytes past ASCII (a UTF-8 lead byte reads as a
// Shift-JIS one and can swallow a closing quote); "" otherwise.
std::string ScriptEncodingHint(const std::string& key);

// Decimal numbers of a preprocessed script past the int range (the language
// wraps them without a word: 3000000000 is -1294967296), each with its line
// in the text (1-based). -2147483648 is in range.
struct ScriptNumberPastRange {
  int line = 0;
  std::string digits;
};
std::vector<ScriptNumberPastRange> FindNumbersPastIntRange(const std::string& text);
// "the number D is past the int range (it wraps to W)".
std::string DescribeNumberPastRange(const ScriptNumberPastRange& number);

// The file layer's source: the whole file read through CFile.
bool LoadScriptFileBytes(const std::string& key, std::string* bytes);

}  // namespace VeskGameSDK4th::GameBase
