/*
 * Turns the text form of a talk script into TALK_COMMAND records and prints records back in the
 * same form. CompileTalkScript cuts the source into lines, and a LineParser fills one Pending for
 * each command line, leaving jumps as written because a label may stand further down. Once all
 * lines are read, free ids are handed out and the jumps become ids. DumpTalkScript goes the other
 * way with names from the same command table, and DescribeTalkCommands lists that table. A fault
 * travels up as false, with its text in *error.
 */
#include "talk/talk_script_compiler.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "base/string_util.h"
#include "platform/win32/shift_jis.h"
#include "talk/commands/talk_command_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

// A jump written in the text: a number (end = 0) or a label.
struct Jump {
  // Counts only while label is empty; 0 then ends the script.
  std::int32_t id = 0;
  std::string label;
};

// A parsed line whose jumps are not resolved yet. The optionals tell a jump that was not written
// from one written as 0: without next= the command leads to the following one, while next=end
// stops the script. hasId does the same for id=, so a written id=0 can be refused instead of being
// numbered.
struct Pending {
  TALK_COMMAND command;
  int line = 0;
  bool hasId = false;
  std::optional<Jump> next;
  std::optional<Jump> branches[TALK_COMMAND::kBranchCount];
};

// Takes decimal or 0x hex over the whole text and leaves *v alone on failure. Hex without a sign
// is read as a 32-bit pattern, so 0xFFFFFFFF gives -1. A minus sign negates the value: -0x80000000
// is the lowest number allowed and -0x80000001 is refused.
bool ParseInt(const std::string& text, std::int32_t* v) {
  if (text.empty()) return false;
  // strtoll and strtoull set errno on overflow but do not clear it, so an older error would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long long n = 0;
  const bool neg = text[0] == '-';
  const std::string body = neg ? text.substr(1) : text;
  // The C functions accept a sign of their own: without this test --5 would pass and come out as
  // 5.
  if (body.empty() || body[0] == '-' || body[0] == '+') return false;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    unsigned long long u = std::strtoull(body.c_str() + 2, &end, 16);
    if (errno != 0 || *end != 0 || u > 0xFFFFFFFFull) return false;
    n = neg ? -static_cast<long long>(u) : static_cast<long long>(static_cast<std::int32_t>(u));
    if (neg && n < INT32_MIN) return false;
  } else {
    // Base 10 is fixed, so a leading zero does not mean octal: 010 is 10. A bare 0x also comes
    // here and fails at the x.
    n = std::strtoll(body.c_str(), &end, 10);
    if (errno != 0 || *end != 0) return false;
    if (neg) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
  }
  *v = static_cast<std::int32_t>(n);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at text[*pos] ('"'); UTF-8 becomes Shift-JIS, \xHH is a raw byte.
bool ParseString(const std::string& text, std::size_t* pos, std::string* out, std::string* why) {
  // pending holds UTF-8 text not yet converted, sjis the finished bytes. Text is converted in
  // runs, so a character of several bytes reaches the converter whole. On failure *pos and *out
  // stay as they were.
  std::string sjis, pending;
  auto flush = [&]() {
    if (pending.empty()) return true;
    std::string converted;
    if (!platform::Utf8ToShiftJisExact(pending, &converted)) {
      *why = "a character Shift-JIS lacks";
      return false;
    }
    sjis += converted;
    pending.clear();
    return true;
  };
  std::size_t i = *pos + 1;
  for (;;) {
    if (i >= text.size()) {
      *why = "unterminated string";
      return false;
    }
    char c = text[i++];
    if (c == '"') break;
    if (c != '\\') {
      pending += c;
      continue;
    }
    if (i >= text.size()) {
      *why = "unterminated string";
      return false;
    }
    char e = text[i++];
    switch (e) {
      case 'n': pending += '\n'; break;
      case 't': pending += '\t'; break;
      case '"': pending += '"'; break;
      case '\\': pending += '\\'; break;
      case 'x': {
        // -1 also stands for a digit missing at the end of the line, so both cases fail in one
        // test.
        int h = i < text.size() ? HexDigit(text[i]) : -1;
        int l = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (h < 0 || l < 0) {
          *why = "bad \\x escape";
          return false;
        }
        // The text before the raw byte has to be converted first to keep the order, while the raw
        // byte itself must skip conversion. For A\x42 the A is flushed, then 4 * 16 + 2 = 66 is
        // appended as it is.
        if (!flush()) return false;
        sjis += static_cast<char>(h * 16 + l);
        i += 2;
        break;
      }
      default: *why = "unknown escape"; return false;
    }
  }
  if (!flush()) return false;
  // Tested on the finished bytes, so a zero written as \x00 is caught too.
  if (sjis.find('\0') != std::string::npos) {
    *why = "a zero byte in a string";
    return false;
  }
  *out = sjis;
  *pos = i;
  return true;
}

// The result is false in all cases, so a caller can report and leave in one statement. error may
// be null.
bool Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// For messages only: unlike Quote, it escapes nothing.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The field a positional key (i3, s0, b1) names: false when the key is not
// of that form; *inRange false when its number is past the record's fields.
bool PositionalField(const std::string& key, TalkArgType* type, int* index, bool* inRange) {
  // This separates i3 from id and from argument names: what follows the first letter must be
  // digits only.
  if (key.size() < 2 || key.find_first_not_of("0123456789", 1) != std::string::npos) return false;
  int limit = 0;
  switch (key[0]) {
    case 'i': *type = TalkArgType::kInt, limit = TALK_COMMAND::kIntCount; break;
    case 's': *type = TalkArgType::kStr, limit = TALK_COMMAND::kStringCount; break;
    case 'b': *type = TalkArgType::kBranch, limit = TALK_COMMAND::kBranchCount; break;
    default: return false;
  }
  // A number too large for ParseInt, as in i99999999999, counts as out of range and not as another
  // kind of key.
  std::int32_t v = 0;
  *inRange = ParseInt(key.substr(1), &v) && v < limit;
  *index = *inRange ? v : 0;
  return true;
}

// Gives one spelling per field: i3 and i03 both parse to index 3 and come back as i3. Argument
// relies on this to notice a field given twice.
std::string PositionalKey(TalkArgType type, int index) {
  const char* prefix = type == TalkArgType::kInt ? "i" : type == TalkArgType::kStr ? "s" : "b";
  return prefix + std::to_string(index);
}

std::string ArgumentNames(const TalkCommandInfo& info) {
  std::string names;
  for (const TalkArgInfo& arg : info.args) names += (names.empty() ? "" : ", ") + std::string(arg.name);
  return names.empty() ? "none" : names;
}

// next=, bN= and a Branch argument: a number, "end" (0) or *label.
bool ParseJump(const std::string& value, const std::string& key, int line, Jump* jump, std::string* error) {
  if (value == "end") {
    jump->id = 0;
    return true;
  }
  if (!value.empty() && value[0] == '*') {
    if (value.size() == 1) return Fail(error, line, "bad " + key + " \"*\": the label's name is missing");
    // Kept without its star, the form in which CompileTalkScript stores label names.
    jump->label = value.substr(1);
    return true;
  }
  if (ParseInt(value, &jump->id)) return true;
  return Fail(error, line, "bad " + key + " " + Quoted(value) + ": a label is written *" + value);
}

// Reads one command line from left to right, with m_Pos at the next unread character. Parse takes
// the command and then each key, Field finds the record field that the key means, and the value
// readers consume what follows the equals sign. The first error ends the line, and
// CompileTalkScript then drops the half-filled Pending.
class LineParser {
 public:
  LineParser(const std::string& text, int line, Pending* p, std::string* error,
             std::vector<std::string>* warnings)
      : m_Text(text), m_Line(line), m_P(p), m_Error(error), m_Warnings(warnings) {}

  bool Parse() {
    SkipSpace();
    const std::string name = Word();
    std::int32_t code = 0;
    if (const TalkCommandInfo* info = FindTalkCommand(name)) {
      m_Info = info;
      code = info->code;
    } else if (ParseInt(name, &code)) {
      // A bare code takes positional fields only; for a code with a command
      // its names are known too.
      m_Info = FindTalkCommand(code);
      // Makes Field keep quiet about positional fields the command does not read.
      m_ByCode = true;
    } else {
      return Fail(m_Error, m_Line, "unknown command " + Quoted(name));
    }
    m_P->command.code = code;
    m_P->line = m_Line;
    for (;;) {
      SkipSpace();
      if (m_Pos >= m_Text.size() || m_Text.compare(m_Pos, 2, "//") == 0) break;
      const std::string key = Word();
      if (key.empty()) return Fail(m_Error, m_Line, "a value without a name: write name=value");
      // No blank may stand on either side of the equals sign: "x =5" stops here, and "x= 5" fails
      // later for want of a value.
      if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '=')
        return Fail(m_Error, m_Line, "expected '=' after " + Quoted(key));
      ++m_Pos;
      if (!Field(key)) return false;
    }
    // Tested after the loop because id= may stand anywhere among the fields.
    if (m_P->hasId && m_P->command.id == 1 && code != 0 && code != 1)
      return Fail(m_Error, m_Line, "id 1 is the start marker, which never runs: only Comment may carry it");
    return true;
  }

 private:
  // The carriage return counts as a blank, so lines ending in CR LF need no other care.
  void SkipSpace() {
    while (m_Pos < m_Text.size() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t' || m_Text[m_Pos] == '\r'))
      ++m_Pos;
  }
  // Can return an empty string without moving, which the callers report as a missing name or
  // value.
  std::string Word() {
    const std::size_t start = m_Pos;
    while (m_Pos < m_Text.size() && m_Text[m_Pos] != ' ' && m_Text[m_Pos] != '\t' && m_Text[m_Pos] != '\r' &&
           m_Text[m_Pos] != '=' && m_Text[m_Pos] != '"')
      ++m_Pos;
    return m_Text.substr(start, m_Pos - start);
  }
  bool AtString() const { return m_Pos < m_Text.size() && m_Text[m_Pos] == '"'; }

  // field is the one spelling used for comparing, key the spelling on the line. Two ways to write
  // the same field collide, and the message still quotes what was written.
  bool Once(const std::string& field, const std::string& key) {
    if (m_Given.insert(field).second) return true;
    return Fail(m_Error, m_Line, Quoted(key) + " gives a field given before on the line");
  }

  bool StringValue(const std::string& key, std::string* out) {
    // The word is read only to show it in the message.
    if (!AtString()) {
      const std::string value = Word();
      return Fail(m_Error, m_Line,
                  Quoted(key) + " takes a string in quotes" + (value.empty() ? "" : ", not " + value));
    }
    std::string why;
    if (!ParseString(m_Text, &m_Pos, out, &why)) return Fail(m_Error, m_Line, why + " in " + Quoted(key));
    return true;
  }

  bool IntValue(const std::string& key, std::int32_t* out) {
    if (AtString()) return Fail(m_Error, m_Line, Quoted(key) + " takes a number, not a string");
    const std::string value = Word();
    if (value.empty()) return Fail(m_Error, m_Line, "missing value for " + Quoted(key));
    if (!ParseInt(value, out)) return Fail(m_Error, m_Line, "bad number " + Quoted(value) + " for " + Quoted(key));
    return true;
  }

  bool JumpValue(const std::string& key, std::optional<Jump>* out) {
    if (AtString()) return Fail(m_Error, m_Line, Quoted(key) + " takes a *label or a command id, not a string");
    const std::string value = Word();
    if (value.empty()) return Fail(m_Error, m_Line, "missing value for " + Quoted(key));
    Jump jump;
    if (!ParseJump(value, key, m_Line, &jump, m_Error)) return false;
    *out = jump;
    return true;
  }

  bool Argument(const std::string& key, TalkArgType type, int index) {
    if (!Once(PositionalKey(type, index), key)) return false;
    switch (type) {
      case TalkArgType::kInt: {
        std::int32_t& value = m_P->command.ints[index];
        if (!IntValue(key, &value)) return false;
        // The lookup goes by type and index, so the range is checked for i0= as well as for the
        // argument's name. A value outside it earns a warning but stays in the record.
        const TalkArgInfo* arg = m_Info != nullptr ? FindTalkArg(*m_Info, type, index) : nullptr;
        int low = 0, high = 0;
        if (arg != nullptr && m_Warnings && TalkArgRange(*m_Info, *arg, &low, &high) && (value < low || value > high))
          m_Warnings->push_back("line " + std::to_string(m_Line) + ": " + m_Info->name + " " + key + "=" +
                                std::to_string(value) + " is outside " + arg->name + "'s range " +
                                std::to_string(low) + ".." + std::to_string(high));
        return true;
      }
      case TalkArgType::kStr: return StringValue(key, &m_P->command.strings[index]);
      case TalkArgType::kBranch: return JumpValue(key, &m_P->branches[index]);
    }
    return false;
  }

  // The fixed keys are matched first, then the positional form, then the command's argument names.
  // An argument named like i3 in the table could therefore not be reached by that name.
  bool Field(const std::string& key) {
    if (key == "id") {
      if (!Once(key, key) || !IntValue(key, &m_P->command.id)) return false;
      m_P->hasId = true;
      return true;
    }
    if (key == "next") return Once(key, key) && JumpValue(key, &m_P->next);
    if (key == "label") return Once(key, key) && StringValue(key, &m_P->command.label);
    if (key == "spareA") return Once(key, key) && IntValue(key, &m_P->command.spareA);
    if (key == "spareB") return Once(key, key) && IntValue(key, &m_P->command.spareB);
    TalkArgType type = TalkArgType::kInt;
    int index = 0;
    bool inRange = false;
    if (PositionalField(key, &type, &index, &inRange)) {
      if (!inRange) return Fail(m_Error, m_Line, "field out of range " + Quoted(key));
      // The raw form writes any field; a field the command does not read is
      // worth a word, not a refusal (old scripts and dumps carry them).
      if (m_Info != nullptr && !m_ByCode && FindTalkArg(*m_Info, type, index) == nullptr && m_Warnings)
        m_Warnings->push_back("line " + std::to_string(m_Line) + ": " + m_Info->name + " does not read " + key);
      return Argument(key, type, index);
    }
    // Only a bare code without a table entry has no m_Info, so there are no names to look up.
    if (m_Info == nullptr)
      return Fail(m_Error, m_Line, "code " + std::to_string(m_P->command.code) +
                                       " has no command: its fields are written i0=, s0=, b0=, not " + Quoted(key));
    const TalkArgInfo* arg = FindTalkArg(*m_Info, key);
    if (arg == nullptr)
      return Fail(m_Error, m_Line, std::string(m_Info->name) + " takes no argument " + Quoted(key) +
                                       " (it takes: " + ArgumentNames(*m_Info) + ")");
    return Argument(key, arg->type, arg->index);
  }

  // A reference: the text must outlive the parser.
  const std::string& m_Text;
  int m_Line;
  Pending* m_P;
  std::string* m_Error;
  std::vector<std::string>* m_Warnings;
  std::size_t m_Pos = 0;
  const TalkCommandInfo* m_Info = nullptr;
  bool m_ByCode = false;
  // Fields given so far: PositionalKey's spelling for arguments, the key itself for id, next,
  // label and the spares.
  std::set<std::string> m_Given;
};

// The line without a comment ("//" outside a string).
std::string StripComment(const std::string& line) {
  // Follows the quoting rules of ParseString: stepping over the character after a backslash keeps
  // \" from ending the string. In text="a//b" // note the first pair of slashes stays and the
  // second cuts the line. An unclosed string keeps the rest of the line, for ParseString to
  // report.
  bool inString = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (inString && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      inString = !inString;
    } else if (!inString && line.compare(i, 2, "//") == 0) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

// Works in passes: read all lines, collect the written ids, number the other commands, then
// resolve the jumps. Numbering must wait for the reading, or a new id could clash with one written
// further down. commands must not be null; error and warnings may be.
bool CompileTalkScript(const std::string& source, std::vector<TALK_COMMAND>* commands, std::string* error,
                       std::vector<std::string>* warnings) {
  std::vector<Pending> list;
  std::map<std::string, std::size_t> labels;  // label -> index into list
  // Labels not yet tied to a command, with their lines for messages. Several in a row name the
  // same command.
  std::vector<std::pair<std::string, int>> waiting;
  // Editors that save UTF-8 may put a byte-order mark first.
  std::size_t start = Base::ByteOrderMarkLength(source);
  int line = 0;
  // With <= an empty source still counts as one line, as does the empty piece after a final
  // newline. start then becomes size + 1, which ends the loop.
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    ++line;
    std::string text = StripComment(source.substr(start, end - start));
    start = end + 1;
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    text = text.substr(first);
    if (text[0] == '*') {
      std::string name = text.substr(1);
      // If only blanks follow the star, find_last_not_of gives npos, npos + 1 wraps to 0 and the
      // whole name is erased.
      name.erase(name.find_last_not_of(" \t\r") + 1);
      if (name.empty()) return Fail(error, line, "empty label");
      waiting.emplace_back(name, line);
      continue;
    }
    Pending p;
    if (!LineParser(text, line, &p, error, warnings).Parse()) return false;
    // list.size() is the place the command takes when it is pushed below. A duplicate is reported
    // at the label's line, not the command's.
    for (const auto& [name, at] : waiting)
      if (!labels.emplace(name, list.size()).second) return Fail(error, at, "duplicate label " + Quoted(name));
    waiting.clear();
    list.push_back(std::move(p));
  }
  if (!waiting.empty()) return Fail(error, waiting.front().second, "label without a command");
  if (list.empty() && warnings)
    warnings->push_back("line " + std::to_string(line) +
                        ": the source holds no command; the compiled script ends as soon as it starts");

  bool hasStart = false;
  std::set<std::int32_t> used;
  for (const auto& p : list) {
    if (!p.hasId) continue;
    // In a jump 0 means the end of the script, so no command may carry it.
    if (p.command.id == 0) return Fail(error, p.line, "id 0 names nothing");
    if (!used.insert(p.command.id).second) return Fail(error, p.line, "duplicate id " + std::to_string(p.command.id));
    if (p.command.id == 1) hasStart = true;
  }
  // Without a written id 1 a marker goes in front; having no next of its own, it leads to the
  // first command. The insertion moves each command one place on, so the indexes in labels must
  // move as well.
  if (!hasStart) {
    Pending marker;
    marker.command.id = 1;
    marker.hasId = true;
    used.insert(1);
    list.insert(list.begin(), marker);
    for (auto& [name, index] : labels) ++index;
  }
  // Counts up from 2, stepping over ids in use. Three commands, of which only the second is
  // written with id=3, get 2, 3 and 4. The counter has 64 bits so that running past INT32_MAX can
  // be noticed.
  std::int64_t fresh = 2;
  for (auto& p : list) {
    if (p.hasId) continue;
    while (used.count(static_cast<std::int32_t>(fresh))) ++fresh;
    if (fresh > INT32_MAX) return Fail(error, p.line, "no id left");
    p.command.id = static_cast<std::int32_t>(fresh);
    used.insert(p.command.id);
  }
  // A jump lands on a label or on an id of the script; 0 ends the script.
  auto resolve = [&](const Jump& jump, const std::string& key, int at, std::int32_t* id) {
    if (!jump.label.empty()) {
      auto it = labels.find(jump.label);
      if (it == labels.end()) return Fail(error, at, "unknown label " + Quoted(jump.label));
      *id = list[it->second].command.id;
      return true;
    }
    if (jump.id != 0 && used.count(jump.id) == 0)
      return Fail(error, at, key + " names id " + std::to_string(jump.id) + ", which no command has");
    *id = jump.id;
    return true;
  };
  // Errors before this point leave the caller's list untouched; a jump that fails below leaves it
  // partly filled.
  commands->clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    Pending& p = list[i];
    // Without next= a command leads to the one after it, and the last gets 0. Take *a before the
    // first of two commands and next=*a on the second: with the marker the ids are 1, 2, 3 and the
    // next ids 2, 3, 2.
    if (p.next) {
      if (!resolve(*p.next, "next", p.line, &p.command.nextId)) return false;
    } else {
      p.command.nextId = i + 1 < list.size() ? list[i + 1].command.id : 0;
    }
    // A branch that was not written keeps the value the new record started with.
    for (int b = 0; b < TALK_COMMAND::kBranchCount; ++b)
      if (p.branches[b] && !resolve(*p.branches[b], "b" + std::to_string(b), p.line, &p.command.branchIds[b]))
        return false;
    commands->push_back(p.command);
  }
  return true;
}

namespace {

// Writes Shift-JIS bytes as a literal with the escapes ParseString reads. Text that converts
// exactly goes out as UTF-8; otherwise printable ASCII stays and the other bytes become \xHH.
std::string Quote(const std::string& sjis) {
  std::string utf8;
  const bool text = platform::ShiftJisToUtf8Exact(sjis, &utf8);
  std::string out = "\"";
  static const char* hex = "0123456789ABCDEF";
  auto raw = [&](unsigned char b) {
    out += "\\x";
    // The high four bits pick the first digit and the low four the second: 0x83 is written \x83.
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  if (!text) {
    // The backslash goes out as \x5C here, since in Shift-JIS that byte can also be the second
    // half of a character.
    for (unsigned char b : sjis) {
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') out += static_cast<char>(b);
      else raw(b);
    }
    return out + "\"";
  }
  for (unsigned char b : utf8) {
    switch (b) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // Bytes from 0x80 up belong to UTF-8 characters and pass unchanged. Control codes are the
        // same single byte in both encodings, so the raw escape fits them.
        if (b < 0x20 || b == 0x7F) raw(b);
        else out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

// The text of a field's value; empty for a field that is zero or empty.
std::string FieldText(const TALK_COMMAND& c, TalkArgType type, int index) {
  switch (type) {
    case TalkArgType::kInt: return c.ints[index] != 0 ? std::to_string(c.ints[index]) : std::string();
    case TalkArgType::kStr: return !c.strings[index].empty() ? Quote(c.strings[index]) : std::string();
    case TalkArgType::kBranch: return c.branchIds[index] != 0 ? std::to_string(c.branchIds[index]) : std::string();
  }
  return std::string();
}

}  // namespace

// Keeps the order given; the pointers must not be null. Jumps are written as ids and not as
// labels, which is why each line carries its id=.
std::string DumpTalkScript(const std::vector<std::unique_ptr<TALK_COMMAND>>& commands) {
  std::string out;
  for (const auto& cp : commands) {
    const TALK_COMMAND& c = *cp;
    // A code is written by its name only when the name compiles back to it
    // (code 1 shares Comment's name).
    const TalkCommandInfo* info = FindTalkCommand(c.code);
    if (info != nullptr && FindTalkCommand(std::string(info->name)) != info) info = nullptr;
    // With info null the code is written as a number, and the fields below all take their
    // positional keys.
    out += info != nullptr ? std::string(info->name) : std::to_string(c.code);
    out += " id=" + std::to_string(c.id);
    if (info != nullptr) {
      for (const TalkArgInfo& arg : info->args) {
        const std::string value = FieldText(c, arg.type, arg.index);
        if (!value.empty()) out += " " + std::string(arg.name) + "=" + value;
      }
    }
    const struct {
      TalkArgType type;
      int count;
    } kinds[] = {{TalkArgType::kInt, TALK_COMMAND::kIntCount},
                 {TalkArgType::kStr, TALK_COMMAND::kStringCount},
                 {TalkArgType::kBranch, TALK_COMMAND::kBranchCount}};
    for (const auto& kind : kinds)
      for (int i = 0; i < kind.count; ++i) {
        // Fields the command reads were handled by name above. Others that hold a value get an i,
        // s or b key, so the dump does not lose them.
        if (info != nullptr && FindTalkArg(*info, kind.type, i) != nullptr) continue;
        const std::string value = FieldText(c, kind.type, i);
        if (!value.empty()) out += " " + PositionalKey(kind.type, i) + "=" + value;
      }
    if (!c.label.empty()) out += " label=" + Quote(c.label);
    if (c.spareA != 0) out += " spareA=" + std::to_string(c.spareA);
    if (c.spareB != 0) out += " spareB=" + std::to_string(c.spareB);
    // Written even when it is 0: a line without next= would compile into a jump to the following
    // command.
    out += " next=" + std::to_string(c.nextId) + "\n";
  }
  return out;
}

std::string DescribeTalkCommands() {
  std::string out;
  for (const TalkCommandInfo& info : kTalkCommandTable) {
    // Skips a row whose name leads to a different row, so a shared name is listed once.
    if (FindTalkCommand(std::string(info.name)) != &info) continue;
    std::string code = std::to_string(info.code);
    if (info.code == 0) code += ",1";  // code 1 runs Comment too
    // Right-aligns the code in six columns: "0,1" gets three spaces and "12" four. The min keeps
    // at least one space, where a long code would wrap the unsigned subtraction.
    out += "  " + std::string(6 - std::min<std::size_t>(code.size(), 5), ' ') + code + "  " + info.name;
    for (const TalkArgInfo& arg : info.args) {
      out += " " + std::string(arg.name) + "=";
      out += arg.type == TalkArgType::kInt ? "N" : arg.type == TalkArgType::kStr ? "\"...\"" : "*label";
    }
    out += "\n";
  }
  return out;
}

}  // namespace VeskGameSDK4th::GameLibrary
