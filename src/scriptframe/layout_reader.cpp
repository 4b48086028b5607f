/*
 * Turns the text of a layout file into calls of a screen's callbacks. Read takes the text from a
 * file and ReadText from memory; both run the same loop, which looks for a key line, collects its
 * value lines in a CLayoutEntry and hands that to the key's callback before it goes on. Entries
 * are therefore applied one by one in file order, and a callback may get fewer lines than its key
 * lists. The accessors of CLayoutEntry answer such gaps with an empty text or 0, so callbacks need
 * no count check.
 */
#include "scriptframe/layout_reader.h"

#include <algorithm>
#include <string>

#include "base/debug_trace.h"
#include "base/initializer_script.h"
#include "base/script_reader.h"
#include "base/string_util.h"

namespace VeskGameSDK4th::GameFrameWithScript {

using Base::CScriptReader;

namespace {

// Text returns a reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;
constexpr const char* kEnd = "##";

void ReadEntries(CScriptReader& reader, const std::string& file, const std::vector<LayoutKey>& keys) {
  // At least 2, as the key search and the skip to the end mark ask ReadLine for two fields
  // whatever the keys need.
  int widest = 2;
  for (const LayoutKey& key : keys)
    for (int n : key.fields) widest = std::max(widest, n);
  std::vector<std::string> fields(static_cast<std::size_t>(widest));
  const bool debug = Base::CInitializerScript::GetInt("DebugMode") != 0;
  // A file that gives no entry at all is no layout of this screen (another
  // file's text, a damaged copy, an empty file): its first line that is no
  // key is named, or that it has none.
  int strayLine = 0, strays = 0, entries = 0;
  std::string stray;

  while (reader.ReadLine(fields.data(), 2)) {
    const LayoutKey* key = nullptr;
    // There is no break: of two keys with the same name the later one in the table wins.
    for (const LayoutKey& k : keys)
      if (fields[0] == k.name) key = &k;
    if (key == nullptr) {
      if (fields[0] != kEnd && !fields[0].empty() && strays++ == 0) {
        strayLine = reader.GetLineNumber();
        stray = fields[0];
      }
      if (debug && !fields[0].empty() && fields[0][0] == '#' && fields[0] != kEnd)
        DebugTrace("CLayoutReader::Read() %s line %d: \"%s\" is no key of this file", file.c_str(),
                   reader.GetLineNumber(), fields[0].c_str());
      continue;
    }
    ++entries;
    CLayoutEntry entry(file, key->name, reader.GetLineNumber());
    bool ended = false;
    bool atEof = false;
    for (int n : key->fields) {
      // A field count below 1 still takes up one line of the file.
      const int count = std::max(1, n);
      if (!reader.ReadLine(fields.data(), count)) {
        atEof = true;
        break;
      }
      if (fields[0] == kEnd) {
        ended = true;
        break;
      }
      entry._Add(std::vector<std::string>(fields.begin(), fields.begin() + count), reader.GetLineNumber());
    }
    // The value lines are complete but the closing mark is still to come. The skip does not look
    // for keys, so an entry that lacks its ## takes the next entry with it.
    if (!ended && !atEof) {
      while (reader.ReadLine(fields.data(), 2))
        if (fields[0] == kEnd) break;
    }
    // Also reached when ## or the end of the file cut the entry short. Tables from GrammarOnly
    // have no callback here.
    if (key->apply) key->apply(entry);
  }
  if (entries == 0 && strays > 0)
    MakerTrace("vesk: %s:%d: cannot read \"%s\": no key of this layout file (keys begin with #); nothing of it is used",
               file.c_str(), strayLine, stray.c_str());
  else if (entries == 0)
    MakerTrace("vesk: %s: the file is empty (or holds only comments): no key of this layout file (keys begin with #); "
               "nothing of it is used",
               file.c_str());
}

}  // namespace

const std::string& CLayoutEntry::Text(int line, int field) const {
  if (line < 0 || line >= GetReadCount()) return kEmpty;
  const std::vector<std::string>& fields = m_Lines[static_cast<std::size_t>(line)].fields;
  if (field < 0 || field >= static_cast<int>(fields.size())) return kEmpty;
  return fields[static_cast<std::size_t>(field)];
}

int CLayoutEntry::Int(int line, int field) const { return Base::StringToInt(Text(line, field)); }

int CLayoutEntry::LineNumber(int line) const {
  if (line < 0 || line >= GetReadCount()) return m_KeyLine;
  return m_Lines[static_cast<std::size_t>(line)].number;
}

void CLayoutEntry::TraceMissingPicture(int line) const {
  DebugTrace("CLayoutReader: picture \"%s\" of %s does not load (%s line %d)", Text(line).c_str(), m_Key.c_str(),
             m_File.c_str(), LineNumber(line));
}

void CLayoutEntry::_Add(std::vector<std::string> fields, int lineNumber) {
  m_Lines.push_back(Line{std::move(fields), lineNumber});
}

// Taken by value, so clearing the callbacks leaves the caller's own keys working.
std::vector<LayoutKey> GrammarOnly(std::vector<LayoutKey> keys) {
  for (LayoutKey& key : keys) key.apply = nullptr;
  return keys;
}

std::vector<int> LayoutLines(int count, int fields) {
  return std::vector<int>(static_cast<std::size_t>(std::max(0, count)), fields);
}

std::vector<int> JoinLines(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool CLayoutReader::Read(const std::string& file, const std::vector<LayoutKey>& keys) {
  CScriptReader reader;
  if (!reader.Open(file)) {
    MakerTrace("vesk: the layout file %s does not open", file.c_str());
    return false;
  }
  ReadEntries(reader, file, keys);
  return true;
}

void CLayoutReader::ReadText(const std::string& text, const std::string& file, const std::vector<LayoutKey>& keys) {
  CScriptReader reader;
  reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()));
  ReadEntries(reader, file, keys);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
