#include "gamebase/script_file_reader.h"

#include <algorithm>
#include <cstdint>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/file.h"
#include "base/string_util.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::GameBase {
namespace {

// Larger files are not scene scripts; refusing them keeps a stray data file
// from exhausting memory.
constexpr std::uint32_t kMaxScriptFileSize = 64u << 20;
// Every nested include is a different file, so this is never reached by real
// scripts; it keeps a long chain from exhausting the stack.
constexpr int kMaxIncludeDepth = 64;

bool IsLead(char c) { return platform::IsShiftJisLead(static_cast<unsigned char>(c)); }

// The maker's reason of the last failed read on this thread; the innermost
// failure is kept.
thread_local std::string t_ReadError;

void SetReadError(const std::string& text) {
  if (t_ReadError.empty()) t_ReadError = text;
}

// A lead byte and its partner, read as one character. A line feed is never a
// trail byte: a lead byte before one (a comment ending in half a character, a
// file saved in another encoding) stands alone, so the line still ends there.
bool IsPairAt(const std::string& bytes, std::size_t i) {
  return IsLead(bytes[i]) && i + 1 < bytes.size() && bytes[i + 1] != '\n';
}

// The key's folder: everything before its last separator.
std::string FolderOfKey(const std::string& key) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (IsLead(key[i])) {
      ++i;
    } else if (key[i] == '\\') {
      end = i;
    }
  }
  return key.substr(0, end);
}

// Follows the parts of a relative name; false when ".." leaves the start.
bool StaysInside(const std::string& name) {
  int depth = 0;
  std::string part;
  auto close = [&]() {
    if (part == "..") {
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    part.clear();
    return depth >= 0;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLead(name[i]) && i + 1 < name.size()) {
      part += name[i];
      part += name[i + 1];
      ++i;
    } else if (name[i] == '\\' || name[i] == '/') {
      if (!close()) return false;
    } else {
      part += name[i];
    }
  }
  return close();
}

bool IsAbsoluteName(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLead(name[i])) {
      ++i;
    } else if (name[i] == ':') {
      return true;
    }
  }
  return false;
}

bool ReadKeyed(const std::string& folder, const std::string& name, ScriptIncludeList* included,
               std::string* out, const ScriptFileSource& source, int depth, ScriptLineMap* map);

// Skips a line comment from just after "//" up to its line feed, stepping
// over two-byte characters. The line feed stays: dropping it would join the
// next line to the statement before the comment and shift every line number.
std::size_t SkipLineComment(const std::string& bytes, std::size_t i) {
  const std::size_t n = bytes.size();
  while (i < n && bytes[i] != '\n') i += IsPairAt(bytes, i) ? 2 : 1;
  return i;
}

// Skips a block comment from just after "/*": through the next "*/", or to
// the end when it is never closed.
std::size_t SkipBlockComment(const std::string& bytes, std::size_t i) {
  const std::size_t n = bytes.size();
  while (i + 1 < n) {
    if (bytes[i] == '*' && bytes[i + 1] == '/') return i + 2;
    ++i;
  }
  return n;
}

bool Preprocess(const std::string& key, const std::string& bytes, ScriptIncludeList* included,
                std::string* out, const ScriptFileSource& source, int depth, ScriptLineMap* map) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  int line = 1;
  auto mark = [&]() {
    if (map) map->Mark(*out, key, line);
  };
  mark();
  while (i < n) {
    const char c = bytes[i];
    if (IsPairAt(bytes, i)) {
      out->append(bytes, i, 2);
      i += 2;
      continue;
    }
    if (IsLead(c) && i + 1 == n) {
      // A lead byte that ends the file has no partner; it is dropped.
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && bytes[i + 1] == '/') {
      i = SkipLineComment(bytes, i + 2);
      continue;
    }
    if (c == '/' && i + 1 < n && bytes[i + 1] == '*') {
      const std::size_t end = SkipBlockComment(bytes, i + 2);
      const int joined = static_cast<int>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                                     bytes.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
      i = end;
      if (joined > 0) {
        line += joined;
        mark();
      }
      continue;
    }
    if (c != '#') {
      out->push_back(c);
      ++i;
      if (c == '\n') {
        ++line;
        mark();
      }
      continue;
    }
    if (n - i <= 8 || bytes.compare(i + 1, 7, "include") != 0) {
      ++i;  // a lone '#' goes, the rest of its line stays
      continue;
    }
    std::size_t j = i + 8;
    while (j < n && bytes[j] != '"' && bytes[j] != '<') ++j;
    if (j == n) {
      DebugTrace("CSquirrel::_ReadScriptFile() #include without a file name <%s>", key.c_str());
      SetReadError(key + ":" + std::to_string(line) + ": #include without a file name");
      return false;
    }
    std::string name;
    for (++j; j < n && bytes[j] != '"' && bytes[j] != '>'; ++j) {
      name += bytes[j];
      if (IsPairAt(bytes, j)) name += bytes[++j];
    }
    if (!ReadKeyed(FolderOfKey(key), name, included, out, source, depth + 1, map)) {
      DebugTrace("CSquirrel::_ReadScriptFile() include failed <%s> in <%s>", name.c_str(), key.c_str());
      std::string includedKey;
      if (!MakeScriptFileKey(FolderOfKey(key), name, &includedKey)) includedKey = name;
      SetReadError(key + ":" + std::to_string(line) + ": cannot include " + includedKey);
      return false;
    }
    // The directive through its closing quote, and the byte after it.
    if (j + 1 < n && bytes[j + 1] == '\n') ++line;
    i = std::min(j + 2, n);
    mark();
  }
  return true;
}

bool ReadKeyed(const std::string& folder, const std::string& name, ScriptIncludeList* included,
               std::string* out, const ScriptFileSource& source, int depth, ScriptLineMap* map) {
  std::string key;
  if (!MakeScriptFileKey(folder, name, &key)) return false;
  if (std::find(included->begin(), included->end(), key) != included->end()) return true;
  if (depth > kMaxIncludeDepth) {
    DebugTrace("CSquirrel::_ReadScriptFile() includes nested too deeply <%s>", key.c_str());
    return false;
  }
  included->push_back(key);
  std::string bytes;
  if (!source(key, &bytes)) {
    DebugTrace("CSquirrel::_ReadScriptFile() cannot read <%s>", key.c_str());
    return false;
  }
  // Editors that save UTF-8 may put a byte-order mark first; the language
  // knows no such character.
  bytes.erase(0, Base::ByteOrderMarkLength(bytes));
  return Preprocess(key, bytes, included, out, source, depth, map);
}

}  // namespace

void ScriptLineMap::Clear() {
  m_Files.clear();
  m_Lines.clear();
  m_Scanned = 0;
  m_LineStart = 0;
}

void ScriptLineMap::_Scan(const std::string& out) {
  if (m_Lines.empty()) m_Lines.emplace_back();
  for (; m_Scanned < out.size(); ++m_Scanned) {
    const char c = out[m_Scanned];
    if (c == '\n') {
      // The new line goes on with the piece that was open.
      Piece carried = m_Lines.back().empty() ? Piece{} : m_Lines.back().back();
      m_Lines.emplace_back();
      m_LineStart = m_Scanned + 1;
      carried.column = 0;
      carried.firstContent = -1;
      m_Lines.back().push_back(carried);
    } else if (c != ' ' && c != '\t' && c != '\r' && !m_Lines.back().empty() &&
               m_Lines.back().back().firstContent < 0) {
      m_Lines.back().back().firstContent = static_cast<int>(m_Scanned - m_LineStart);
    }
  }
}

void ScriptLineMap::Mark(const std::string& out, const std::string& key, int line) {
  _Scan(out);
  int file = -1;
  for (std::size_t f = 0; f < m_Files.size(); ++f)
    if (m_Files[f] == key) file = static_cast<int>(f);
  if (file < 0) {
    m_Files.push_back(key);
    file = static_cast<int>(m_Files.size()) - 1;
  }
  const int column = static_cast<int>(out.size() - m_LineStart);
  std::vector<Piece>& pieces = m_Lines.back();
  // A piece that got no bytes gives way to the one that starts where it did.
  if (!pieces.empty() && pieces.back().column == column) pieces.pop_back();
  pieces.push_back(Piece{column, file, line, -1});
}

bool ScriptLineMap::Find(int line, int column, Origin* origin) const {
  if (line < 1 || static_cast<std::size_t>(line) > m_Lines.size()) return false;
  const std::vector<Piece>& pieces = m_Lines[static_cast<std::size_t>(line - 1)];
  if (pieces.empty()) return false;
  const Piece* found = &pieces.front();
  if (column > 0) {
    for (const Piece& p : pieces)
      if (p.column <= column - 1) found = &p;
  } else {
    // The first piece with a statement in it.
    for (const Piece& p : pieces) {
      if (p.firstContent >= 0) {
        found = &p;
        break;
      }
    }
  }
  origin->key = m_Files[static_cast<std::size_t>(found->file)];
  origin->line = found->line;
  return true;
}

bool MakeScriptFileKey(const std::string& folder, const std::string& name, std::string* key) {
  if (name.empty()) {
    DebugTrace("CSquirrel::_ReadScriptFile() empty file name");
    return false;
  }
  if (IsAbsoluteName(name)) {
    DebugTrace("CSquirrel::_ReadScriptFile() absolute name refused <%s>", name.c_str());
    return false;
  }
  const std::string joined = folder.empty() ? name : folder + "\\" + name;
  Base::File::DataPath path = Base::File::MakeDataPath(joined);
  if (!StaysInside(joined) || !path.InGameFolder() || path.native.size() <= path.gameDepth) {
    DebugTrace("CSquirrel::_ReadScriptFile() name outside the game folder refused <%s>", name.c_str());
    return false;
  }
  *key = path.SjisFrom(path.gameDepth);
  return true;
}

bool PreprocessScript(const std::string& key, const std::string& bytes, ScriptIncludeList* included,
                      std::string* out, const ScriptFileSource& source, ScriptLineMap* map) {
  return Preprocess(key, bytes, included, out, source, 0, map);
}

bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out,
                    const ScriptFileSource& source, ScriptLineMap* map) {
  t_ReadError.clear();
  if (ReadKeyed("", name, included, out, source, 0, map)) return true;
  SetReadError(name + ": cannot be read");
  return false;
}

const std::string& LastScriptReadError() { return t_ReadError; }

bool ReadScriptFile(const std::string& name, ScriptIncludeList* included, std::string* out, ScriptLineMap* map) {
  return ReadScriptFile(name, included, out, LoadScriptFileBytes, map);
}

namespace {

// Valid UTF-8 with at least one sequence past ASCII.
bool IsUtf8BeyondAscii(const std::string& bytes) {
  bool beyond = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int more = 0;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    if (more > 0 && i + static_cast<std::size_t>(more) >= bytes.size()) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    beyond = beyond || more > 0;
    i += static_cast<std::size_t>(more) + 1;
  }
  return beyond;
}

}  // namespace

std::vector<ScriptNumberPastRange> FindNumbersPastIntRange(const std::string& text) {
  std::vector<ScriptNumberPastRange> found;
  const auto at = [&](std::size_t i) -> char { return i < text.size() ? text[i] : '\0'; };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto isWord = [&](char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  int line = 1;
  bool minus = false;  // the last thing before was a '-'
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == '"' || c == '\'' || (c == '@' && at(i + 1) == '"')) {
      // Strings as the lexer reads them: escapes and two-byte characters
      // inside, doubled quotes in a verbatim one.
      const bool verbatim = c == '@';
      const char quote = verbatim ? '"' : c;
      i += verbatim ? 2 : 1;
      while (i < text.size()) {
        const char d = text[i];
        if (d == quote) {
          if (verbatim && at(i + 1) == quote) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (d == '\n') {
          if (!verbatim) break;
          ++line;
        }
        if (!verbatim && (IsLead(d) || d == '\\') && at(i + 1) != '\n' && i + 1 < text.size()) {
          i += 2;
          continue;
        }
        ++i;
      }
      minus = false;
      continue;
    }
    if (isWord(c) && !isDigit(c)) {
      while (i < text.size() && isWord(text[i])) ++i;
      minus = false;
      continue;
    }
    if (isDigit(c)) {
      const std::size_t start = i;
      while (i < text.size() && (isWord(text[i]) || text[i] == '.')) {
        // An exponent's sign belongs to the number.
        if ((text[i] == 'e' || text[i] == 'E') && (at(i + 1) == '+' || at(i + 1) == '-')) ++i;
        ++i;
      }
      const std::string number = text.substr(start, i - start);
      const bool decimal = number.find_first_not_of("0123456789") == std::string::npos &&
                           (number[0] != '0' || number.size() == 1);
      if (decimal) {
        std::size_t first = number.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : number.substr(first);
        const std::string limit = minus ? "2147483648" : "2147483647";
        if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
          found.push_back({line, number});
      }
      minus = false;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r') minus = c == '-';
    ++i;
  }
  return found;
}

std::string DescribeNumberPastRange(const ScriptNumberPastRange& number) {
  std::uint32_t wrapped = 0;
  for (char d : number.digits) wrapped = wrapped * 10u + static_cast<std::uint32_t>(d - '0');
  return "the number " + number.digits + " is past the int range (it wraps to " +
         std::to_string(static_cast<std::int32_t>(wrapped)) + ")";
}

std::string ScriptEncodingHint(const std::string& key) {
  std::string bytes;
  if (key.empty() || !LoadScriptFileBytes(key, &bytes) || !IsUtf8BeyondAscii(bytes)) return "";
  return "(" + key + " is saved as UTF-8, but scene scripts are read as Shift-JIS: save it as Shift-JIS)";
}

bool LoadScriptFileBytes(const std::string& key, std::string* bytes) {
  Base::File::CFile file;
  if (file.Load(key) != 1) return false;
  const std::uint32_t size = file.GetSize();
  if (size > kMaxScriptFileSize) {
    DebugTrace("CSquirrel::_ReadScriptFile() file too large <%s> [%u bytes]", key.c_str(), size);
    return false;
  }
  bytes->assign(size, '\0');
  const bool ok = size == 0 || file.Read(bytes->data(), 1, size) == size;
  file.Close();
  return ok;
}

}  // namespace VeskGameSDK4th::GameBase
