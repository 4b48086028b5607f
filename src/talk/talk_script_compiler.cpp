#include "talk/talk_script_compiler.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "platform/win32/shift_jis.h"
#include "talk/commands/talk_command_table.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

struct Pending {
  TALK_COMMAND command;
  int line = 0;
  bool hasId = false;
  std::optional<std::int32_t> next;   // a number (or end = 0)
  std::string nextLabel;              // or a label
};

bool ParseInt(const std::string& text, std::int32_t* v) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long n = 0;
  const bool neg = text[0] == '-';
  const std::string body = neg ? text.substr(1) : text;
  if (body.empty() || body[0] == '-' || body[0] == '+') return false;
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    unsigned long long u = std::strtoull(body.c_str() + 2, &end, 16);
    if (errno != 0 || *end != 0 || u > 0xFFFFFFFFull) return false;
    n = neg ? -static_cast<long long>(u) : static_cast<long long>(static_cast<std::int32_t>(u));
    if (neg && n < INT32_MIN) return false;
  } else {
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
        int h = i + 1 < text.size() + 0 ? HexDigit(text[i]) : -1;
        int l = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (h < 0 || l < 0) {
          *why = "bad \\x escape";
          return false;
        }
        if (!flush()) return false;
        sjis += static_cast<char>(h * 16 + l);
        i += 2;
        break;
      }
      default: *why = "unknown escape"; return false;
    }
  }
  if (!flush()) return false;
  if (sjis.find('\0') != std::string::npos) {
    *why = "a zero byte in a string";
    return false;
  }
  *out = sjis;
  *pos = i;
  return true;
}

bool Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool Index(const std::string& key, std::size_t prefix, int limit, int* index) {
  std::int32_t v = 0;
  const std::string digits = key.substr(prefix);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || !ParseInt(digits, &v) ||
      v < 0 || v >= limit)
    return false;
  *index = v;
  return true;
}

bool ParseLine(const std::string& text, int line, Pending* p, std::string* error) {
  std::size_t pos = 0;
  auto skipSpace = [&]() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
  };
  auto word = [&]() {
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r' && text[pos] != '=' &&
           text[pos] != '"')
      ++pos;
    return text.substr(start, pos - start);
  };
  skipSpace();
  const std::string name = word();
  std::int32_t code = 0;
  if (const TalkCommandInfo* info = FindTalkCommand(name)) {
    code = info->code;
  } else if (!ParseInt(name, &code)) {
    return Fail(error, line, "unknown command '" + name + "'");
  }
  p->command.code = code;
  p->line = line;
  for (;;) {
    skipSpace();
    if (pos >= text.size() || text.compare(pos, 2, "//") == 0) break;
    const std::string key = word();
    if (pos >= text.size() || text[pos] != '=') return Fail(error, line, "expected '=' after '" + key + "'");
    ++pos;
    int index = 0;
    const bool isString = (key == "label") || (key.size() > 1 && key[0] == 's' && key.rfind("spare", 0) != 0);
    if (isString) {
      std::string value, why;
      if (pos >= text.size() || text[pos] != '"') return Fail(error, line, "expected a string for '" + key + "'");
      if (!ParseString(text, &pos, &value, &why)) return Fail(error, line, why);
      if (key == "label") {
        p->command.label = value;
      } else if (Index(key, 1, TALK_COMMAND::kStringCount, &index)) {
        p->command.strings[index] = value;
      } else {
        return Fail(error, line, "field out of range '" + key + "'");
      }
      continue;
    }
    const std::string value = word();
    if (key == "next") {
      if (value == "end") {
        p->next = 0;
      } else if (!value.empty() && value[0] == '*') {
        p->nextLabel = value.substr(1);
      } else {
        std::int32_t v = 0;
        if (!ParseInt(value, &v)) return Fail(error, line, "bad next '" + value + "'");
        p->next = v;
      }
      continue;
    }
    std::int32_t v = 0;
    if (!ParseInt(value, &v)) return Fail(error, line, "bad number '" + value + "' for '" + key + "'");
    if (key == "id") {
      p->command.id = v;
      p->hasId = true;
    } else if (key == "spareA") {
      p->command.spareA = v;
    } else if (key == "spareB") {
      p->command.spareB = v;
    } else if (key.size() > 1 && key[0] == 'i' && Index(key, 1, TALK_COMMAND::kIntCount, &index)) {
      p->command.ints[index] = v;
    } else if (key.size() > 1 && key[0] == 'b' && Index(key, 1, TALK_COMMAND::kBranchCount, &index)) {
      p->command.branchIds[index] = v;
    } else {
      return Fail(error, line, "field out of range '" + key + "'");
    }
  }
  return true;
}

// The line without a comment ("//" outside a string).
std::string StripComment(const std::string& line) {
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

bool CompileTalkScript(const std::string& source, std::vector<TALK_COMMAND>* commands, std::string* error) {
  std::vector<Pending> list;
  std::map<std::string, std::size_t> labels;  // label -> index into list
  std::vector<std::pair<std::string, int>> waiting;
  std::size_t start = 0;
  int line = 0;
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
      name.erase(name.find_last_not_of(" \t\r") + 1);
      if (name.empty()) return Fail(error, line, "empty label");
      waiting.emplace_back(name, line);
      continue;
    }
    Pending p;
    if (!ParseLine(text, line, &p, error)) return false;
    for (const auto& [name, at] : waiting)
      if (!labels.emplace(name, list.size()).second) return Fail(error, at, "duplicate label '" + name + "'");
    waiting.clear();
    list.push_back(std::move(p));
  }
  if (!waiting.empty()) return Fail(error, waiting.front().second, "label without a command");

  bool hasStart = false;
  std::set<std::int32_t> used;
  for (const auto& p : list) {
    if (!p.hasId) continue;
    if (p.command.id == 0) return Fail(error, p.line, "id 0 names nothing");
    if (!used.insert(p.command.id).second) return Fail(error, p.line, "duplicate id " + std::to_string(p.command.id));
    if (p.command.id == 1) hasStart = true;
  }
  if (!hasStart) {
    Pending marker;
    marker.command.id = 1;
    marker.hasId = true;
    used.insert(1);
    list.insert(list.begin(), marker);
    for (auto& [name, index] : labels) ++index;
  }
  std::int64_t fresh = 2;
  for (auto& p : list) {
    if (p.hasId) continue;
    while (used.count(static_cast<std::int32_t>(fresh))) ++fresh;
    if (fresh > INT32_MAX) return Fail(error, p.line, "no id left");
    p.command.id = static_cast<std::int32_t>(fresh);
    used.insert(p.command.id);
  }
  commands->clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    Pending& p = list[i];
    if (!p.nextLabel.empty()) {
      auto it = labels.find(p.nextLabel);
      if (it == labels.end()) return Fail(error, p.line, "unknown label '" + p.nextLabel + "'");
      p.command.nextId = list[it->second].command.id;
    } else if (p.next) {
      p.command.nextId = *p.next;
    } else {
      p.command.nextId = i + 1 < list.size() ? list[i + 1].command.id : 0;
    }
    commands->push_back(p.command);
  }
  return true;
}

namespace {

std::string Quote(const std::string& sjis) {
  std::string utf8;
  const bool text = platform::ShiftJisToUtf8Exact(sjis, &utf8);
  std::string out = "\"";
  static const char* hex = "0123456789ABCDEF";
  auto raw = [&](unsigned char b) {
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  if (!text) {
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
        if (b < 0x20 || b == 0x7F) raw(b);
        else out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

}  // namespace

std::string DumpTalkScript(const std::vector<std::unique_ptr<TALK_COMMAND>>& commands) {
  std::string out;
  for (const auto& cp : commands) {
    const TALK_COMMAND& c = *cp;
    const TalkCommandInfo* info = FindTalkCommand(c.code);
    out += info != nullptr ? std::string(info->name) : std::to_string(c.code);
    out += " id=" + std::to_string(c.id);
    for (int i = 0; i < TALK_COMMAND::kIntCount; ++i)
      if (c.ints[i] != 0) out += " i" + std::to_string(i) + "=" + std::to_string(c.ints[i]);
    for (int i = 0; i < TALK_COMMAND::kStringCount; ++i)
      if (!c.strings[i].empty()) out += " s" + std::to_string(i) + "=" + Quote(c.strings[i]);
    for (int i = 0; i < TALK_COMMAND::kBranchCount; ++i)
      if (c.branchIds[i] != 0) out += " b" + std::to_string(i) + "=" + std::to_string(c.branchIds[i]);
    if (!c.label.empty()) out += " label=" + Quote(c.label);
    if (c.spareA != 0) out += " spareA=" + std::to_string(c.spareA);
    if (c.spareB != 0) out += " spareB=" + std::to_string(c.spareB);
    out += " next=" + std::to_string(c.nextId) + "\n";
  }
  return out;
}

}  // namespace VeskGameSDK4th::GameLibrary
