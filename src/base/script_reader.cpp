/*
 * Holds a whole text in memory with a line feed added, and hands it out a line at a time. Opening
 * fills a fresh buffer, swaps it in once it is ready and sets the position and counters back.
 * ReadRawLine and ReadLine both take physical lines through _ReadRawLine, so they share one
 * position and can be mixed; ReadLine then sends its line through _Clean and _Cut.
 */
#include "base/script_reader.h"

#include <cstring>
#include <new>

#include "base/debug_trace.h"
#include "base/file/file.h"
#include "base/string_util.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A lead byte pairs only with a real partner: never with the end of the
// line, a line feed or a carriage return.
bool PairsWith(const char* text, std::size_t i, std::size_t size) {
  return platform::IsShiftJisLead(static_cast<unsigned char>(text[i])) && i + 1 < size && text[i + 1] != '\n' && text[i + 1] != '\r';
}

}  // namespace

bool CScriptReader::Open(const std::string& path) {
  File::CFile file;
  if (file.Load(path) != 1) return false;
  const std::uint32_t size = file.GetSize();
  std::vector<char> text;
  try {
    text.resize(static_cast<std::size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    DebugTrace("CScriptReader::Open() メモリ割り当てに失敗！[%s][%ubyte]", path.c_str(), size);
    return false;
  }
  // Only the bytes really read count as text.
  const std::uint32_t got = size == 0 ? 0 : file.Read(text.data(), 1, size);
  // Shrinks the buffer after a short read and keeps one byte for the line feed, so _ReadRawLine
  // finds an end for the last line too.
  text.resize(got + 1);
  text[got] = '\n';
  file.Close();
  m_Text.swap(text);
  m_Size = got;
  m_Position = _TextStart();
  m_HasText = true;
  m_LineCount = 0;
  m_RawLines = 0;
  m_LineNumber = 0;
  return true;
}

bool CScriptReader::OpenMemory(const void* data, std::uint32_t size) {
  std::vector<char> text(static_cast<std::size_t>(size) + 1);
  // With size 0 the data pointer is not used, so it may be null.
  if (size != 0) std::memcpy(text.data(), data, size);
  text[size] = '\n';
  m_Text.swap(text);
  m_Size = size;
  m_Position = _TextStart();
  m_HasText = true;
  m_LineCount = 0;
  m_RawLines = 0;
  m_LineNumber = 0;
  return true;
}

std::size_t CScriptReader::_TextStart() const { return ByteOrderMarkLength(std::string_view(m_Text.data(), m_Size)); }

// A position on the appended line feed still counts as a line: "a\n" gives the raw lines "a" and
// "", and an empty text gives one empty raw line.
bool CScriptReader::_AtEnd() const { return !m_HasText || m_Position > m_Size; }

void CScriptReader::_ReadRawLine(std::string& line) {
  line.clear();
  ++m_RawLines;
  const char* text = m_Text.data();
  const std::size_t total = m_Size + 1;  // with the appended line feed
  while (m_Position < total) {
    const char c = text[m_Position];
    if (PairsWith(text, m_Position, total)) {
      line += c;
      line += text[m_Position + 1];
      m_Position += 2;
      continue;
    }
    ++m_Position;
    if (c == '\n') return;
    if (c != '\r') line += c;
  }
}

bool CScriptReader::ReadRawLine(std::string& line) {
  line.clear();
  if (_AtEnd()) return false;
  _ReadRawLine(line);
  m_LineNumber = m_RawLines;
  return true;
}

// Works in place and keeps the first byte of each run: with the default options "a", two spaces,
// "b//c" becomes "a b". Blanks go first, so one may be left before a removed comment.
void CScriptReader::_Clean(std::string& line) const {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (PairsWith(line.data(), i, line.size())) {
      i += 2;
    } else if (IsBlank(c) && m_CollapseBlanks) {
      std::size_t j = i + 1;
      while (j < line.size() && IsBlank(line[j])) ++j;
      line.erase(i + 1, j - i - 1);
      ++i;
    } else if (c == ',' && m_CollapseCommas) {
      std::size_t j = i + 1;
      while (j < line.size() && line[j] == ',') ++j;
      line.erase(i + 1, j - i - 1);
      ++i;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      line.erase(i);
    } else {
      ++i;
    }
  }
}

bool CScriptReader::_IsSeparator(char c) const {
  if (!m_SeparatorsActive) return false;
  return c == ',' || (m_BlankSeparates && IsBlank(c));
}

// Appends to the fields, so they must arrive empty, as ReadLine makes them. Each separator ends
// one field: "a,,b" gives "a", "" and "b". With n = 2, "a b c" gives "a" and "b", and the rest is
// dropped.
void CScriptReader::_Cut(const std::string& line, std::string* fields, int n) const {
  std::size_t i = (m_CollapseBlanks && !line.empty() && line[0] == ' ') ? 1 : 0;
  for (int f = 0; f < n && i < line.size(); ++f) {
    while (i < line.size()) {
      if (PairsWith(line.data(), i, line.size())) {
        fields[f] += line[i];
        fields[f] += line[i + 1];
        i += 2;
        continue;
      }
      const char c = line[i++];
      if (_IsSeparator(c)) break;
      fields[f] += c;
    }
  }
}

bool CScriptReader::ReadLine(std::string* fields, int n) {
  for (int f = 0; f < n; ++f) fields[f].clear();
  if (_AtEnd()) return false;
  std::string line;
  for (;;) {
    if (_AtEnd()) return false;
    _ReadRawLine(line);
    if (line.empty()) continue;
    _Clean(line);
    // Blanks alone (what is left of an indented comment, say) make no line.
    if (line.find_first_not_of(" \t") != std::string::npos) break;
  }
  _Cut(line, fields, n);
  ++m_LineCount;
  // m_RawLines also counts the lines skipped above: after one comment line and one empty line, the
  // first result has line number 3 and line count 1.
  m_LineNumber = m_RawLines;
  return true;
}

}  // namespace VeskGameSDK4th::Base
