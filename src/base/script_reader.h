// Reads a whole text (file or memory) and hands it out line by line, raw or
// cleaned and cut into fields. Text is Shift-JIS: the second byte of a
// two-byte character is never taken for a separator, comment or line end.
// A UTF-8 byte-order mark at the top, which editors write, is read past.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base {

class CScriptReader {
 public:
  CScriptReader() = default;
  virtual ~CScriptReader() = default;

  // Reads the whole file through the file layer (plain files and archives).
  // False, with the reader unchanged, when it does not open.
  bool Open(const std::string& path);
  bool OpenMemory(const void* data, std::uint32_t size);

  // The next line that is not empty once cleaned, cut into at most n fields
  // (missing ones empty). Cleaning: "//" starts a comment, runs of blanks
  // count once, one leading space is skipped; blanks, tabs and commas
  // separate. False at the end of the text.
  bool ReadLine(std::string* fields, int n);
  // The next line as it stands, without line feed and carriage returns.
  bool ReadRawLine(std::string& line);

  // Lines returned by ReadLine since the last open.
  int GetLineCount() const { return m_LineCount; }
  // The file's line number (from 1) of the last line returned by ReadLine or
  // ReadRawLine, so that a message can name it; 0 before the first.
  int GetLineNumber() const { return m_LineNumber; }

  // Options; every user keeps the defaults.
  bool m_BlankSeparates = true;
  bool m_SeparatorsActive = true;
  bool m_CollapseBlanks = true;
  bool m_CollapseCommas = false;

 private:
  // Where reading starts: past a byte-order mark.
  std::size_t _TextStart() const;
  bool _AtEnd() const;
  void _ReadRawLine(std::string& line);
  void _Clean(std::string& line) const;
  void _Cut(const std::string& line, std::string* fields, int n) const;
  bool _IsSeparator(char c) const;

  std::vector<char> m_Text;  // the text and one line feed after it
  std::size_t m_Position = 0;
  std::size_t m_Size = 0;    // without the appended line feed
  bool m_HasText = false;
  int m_LineCount = 0;
  int m_RawLines = 0;  // physical lines consumed
  int m_LineNumber = 0;
};

}  // namespace VeskGameSDK4th::Base
