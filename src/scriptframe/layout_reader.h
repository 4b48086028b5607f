// The layout files under "cfg" that give the frame's screens and question box
// their look share one grammar: an entry is a key line ("#name"), then value
// lines in the key's fixed order. A "##" line ends an entry wherever it
// stands (what was read is applied, the rest keeps 0 or empty); after the
// last value line the lines up to and including the next "##" are skipped.
// Each screen gives a table of keys with their line layout and a callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace VeskGameSDK4th::GameFrameWithScript {

// What one entry read: its value lines, in the key's order.
class CLayoutEntry {
 public:
  CLayoutEntry(const std::string& file, const std::string& key, int keyLine)
      : m_File(file), m_Key(key), m_KeyLine(keyLine) {}

  const std::string& GetFile() const { return m_File; }
  const std::string& GetKey() const { return m_Key; }
  // Value lines read before the entry ended.
  int GetReadCount() const { return static_cast<int>(m_Lines.size()); }
  // Field f of value line i (from 0); empty when the line was not read.
  const std::string& Text(int line, int field = 0) const;
  // The field as a decimal number; 0 when it was not read or is no number.
  int Int(int line, int field) const;
  // Value line i as a point: its first two fields.
  POINT Point(int line) const { return {Int(line, 0), Int(line, 1)}; }
  // The file's line number of value line i, or of the key when it was not read.
  int LineNumber(int line) const;

  // One trace line naming the picture, the key, the file and the line.
  void TraceMissingPicture(int line) const;

  void _Add(std::vector<std::string> fields, int lineNumber);

 private:
  struct Line {
    std::vector<std::string> fields;
    int number = 0;
  };
  std::string m_File;
  std::string m_Key;
  int m_KeyLine = 0;
  std::vector<Line> m_Lines;
};

struct LayoutKey {
  std::string name;
  // Field count of each value line, in order.
  std::vector<int> fields;
  std::function<void(const CLayoutEntry&)> apply;
};

// A screen's keys for checking a file's grammar alone: the same keys, whose
// entries do nothing. Every screen gives its table this way, from the keys
// it reads with, so that the two never differ.
std::vector<LayoutKey> GrammarOnly(std::vector<LayoutKey> keys);

// count value lines of `fields` fields each, and two layouts one after the other.
std::vector<int> LayoutLines(int count, int fields = 2);
std::vector<int> JoinLines(std::vector<int> a, const std::vector<int>& b);

class CLayoutReader {
 public:
  // Reads the file through the file layer and applies its entries in file
  // order. False, traced, when the file does not open.
  static bool Read(const std::string& file, const std::vector<LayoutKey>& keys);
  // The same over text in memory; `file` only names it in traces.
  static void ReadText(const std::string& text, const std::string& file, const std::vector<LayoutKey>& keys);
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
