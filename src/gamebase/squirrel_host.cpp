/*
 * Runs scene scripts on one Squirrel machine and lets them call C++ objects. A script is
 * preprocessed, compiled and called in LoadScript; when it calls a native, _CallNative finds the
 * bound object, which reads its arguments and pushes its result through the host that registered
 * it. During such a call the stack holds the environment at position 1, the arguments from
 * position 2 and the object's pointer on top. The line maps kept from loading turn positions in
 * the joined text back into file and line for the reports.
 */
#include "gamebase/squirrel_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "base/debug_trace.h"
#include "base/debug_window.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::GameBase {

namespace {

// "vesk: FILE:LINE: TEXT", without the position when no script runs.
void ReportAt(const std::string& where, const std::string& text) {
  if (where.empty()) {
    MakerTrace("vesk: %s", text.c_str());
  } else {
    MakerTrace("vesk: %s: %s", where.c_str(), text.c_str());
  }
}

// Once for the run per position and kind of mistake.
void ReportOnceAt(const std::string& where, const std::string& text, const std::string& kind) {
  // The key holds the kind and not the text, so a mistake in a loop whose value changes each time
  // is still told once.
  if (FirstReportOf("script " + where + "\n" + kind)) ReportAt(where, text);
}

}  // namespace

CSquirrel::~CSquirrel() { Close(); }

// True means the script compiled and was started; the result of sq_call is not looked at, so an
// error while it runs does not change the answer.
bool CSquirrel::LoadScript(const std::string& fileName) {
  if (!m_VM) return false;
  // The list lasts for one load: a file included twice by this script is read once, but the next
  // load reads it again.
  ScriptIncludeList included;
  std::string buffer;
  ScriptLineMap map;
  if (!_ReadScriptFile(fileName, included, buffer, &map)) return false;
  // FindOrigin takes the first entry with the name, so the map of an earlier load has to go. The
  // new one is stored before compiling, so MapLine can already answer for this script.
  std::erase_if(m_LineMaps, [&](const auto& entry) { return entry.first == fileName; });
  m_LineMaps.emplace_back(fileName, std::move(map));
  // The language wraps them silently; the maker hears of it at the line.
  for (const ScriptNumberPastRange& number : FindNumbersPastIntRange(buffer)) {
    ScriptLineMap::Origin origin;
    if (!FindOrigin(fileName, number.line, 0, &origin)) origin = {fileName, number.line};
    // A script loaded again (a scene that starts itself) has said it already.
    const std::string text = DescribeNumberPastRange(number);
    ReportOnceAt(origin.key + ":" + std::to_string(origin.line), text, text);
  }
  // The compiler takes the size as a signed integer; a larger buffer would not fit the cast below.
  if (buffer.size() > static_cast<std::size_t>(INT32_MAX)) {
    DebugTrace("CSquirrel::LoadScript() script too large <%s>", fileName.c_str());
    return false;
  }
  const SQInteger top = sq_gettop(m_VM);
  // The name given here comes back from the machine as the source of each position, so it must
  // equal the name stored in m_LineMaps.
  if (SQ_FAILED(sq_compilebuffer(m_VM, buffer.data(), static_cast<SQInteger>(buffer.size()), fileName.c_str(),
                                 SQTrue))) {
    sq_settop(m_VM, top);
    return false;
  }
  // The root table is the call's one parameter, the environment the script's top level runs in.
  sq_pushroottable(m_VM);
  sq_call(m_VM, 1, SQFalse, SQTrue);
  // The closure would otherwise stay on the stack at every load; a suspended
  // call keeps its frame for the wake-up.
  if (sq_getvmstate(m_VM) != SQ_VMSTATE_SUSPENDED) sq_settop(m_VM, top);
  return true;
}

// The machine closes first because its native closures hold plain pointers to the objects in
// m_FuncObjs. A second call does nothing more, so the destructor may follow an explicit Close.
void CSquirrel::Close() {
  if (m_VM) {
    sq_close(m_VM);
    m_VM = nullptr;
  }
  m_FuncObjs.clear();
  m_LineMaps.clear();
}

// Here source is the name a script was loaded under, while the key in the answer may be that of a
// file it included.
bool CSquirrel::FindOrigin(const std::string& source, int line, int column, ScriptLineMap::Origin* origin) const {
  for (const auto& [name, map] : m_LineMaps)
    if (name == source) return map.Find(line, column, origin);
  return false;
}

// A callback without an object of its own: user carries the host. On SQFalse name and mapped are
// left untouched; a key longer than size is cut and still terminated.
SQBool CSquirrel::MapLine(void* user, const SQChar* source, SQInteger line, SQChar* name, SQInteger size,
                          SQInteger* mapped) {
  const auto* host = static_cast<const CSquirrel*>(user);
  ScriptLineMap::Origin origin;
  if (!host || !source || size <= 0 || !host->FindOrigin(source, static_cast<int>(line), 0, &origin)) return SQFalse;
  std::snprintf(name, static_cast<std::size_t>(size), "%s", origin.key.c_str());
  *mapped = origin.line;
  return SQTrue;
}

std::string CSquirrel::CallerPosition() const { return _PositionIn(m_VM); }

// The machine is a parameter because a script thread has a call stack of its own. Levels count
// outward from 0, the innermost call. A line without a map entry is given as the machine counts
// it, and the answer is empty when no frame has a line.
std::string CSquirrel::_PositionIn(HSQUIRRELVM vm) const {
  if (!vm) return "";
  // Natives have no line; the first frame with one is the script's.
  SQStackInfos info{};
  for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level) {
    if (info.line <= 0) continue;
    const std::string source = info.source ? info.source : "";
    ScriptLineMap::Origin origin;
    if (!FindOrigin(source, static_cast<int>(info.line), 0, &origin)) {
      origin.key = source;
      origin.line = static_cast<int>(info.line);
    }
    return origin.key + ":" + std::to_string(origin.line);
  }
  return "";
}

void CSquirrel::ReportAtCaller(const std::string& text) const { ReportAt(CallerPosition(), text); }

namespace {

thread_local CSquirrel* t_pCalling = nullptr;

}  // namespace

CSquirrel* CSquirrel::GetCalling() { return t_pCalling; }

// The host that was calling before is kept and put back at the end, so a call nested inside
// another host's call leaves the outer one in place. Scopes must end in reverse order, as locals
// do.
CSquirrel::CCallingScope::CCallingScope(CSquirrel* host) : m_pOuter(t_pCalling) { t_pCalling = host; }

CSquirrel::CCallingScope::~CCallingScope() { t_pCalling = m_pOuter; }

// For code that has no host at hand. Outside a call there is no position, so the kind alone
// decides and the text appears once in the whole run.
void ReportAtScript(const std::string& text, const std::string& kind) {
  if (const CSquirrel* host = CSquirrel::GetCalling()) {
    host->ReportOnceAtCaller(text, kind);
  } else {
    ReportOnceAt("", text, kind.empty() ? text : kind);
  }
}

int CSquirrel::GetArgCount() const {
  // A call with two arguments has four values on the stack and gives 2; the floor of 0 covers a
  // stack with fewer than two.
  if (!m_VM) return 0;
  // The environment comes first and the closure's free variable last.
  return std::max(0, static_cast<int>(sq_gettop(m_VM)) - 2);
}

void ReportArgCount(const CSquirrel& host, const std::string& name, int takes, int given) {
  // The kind leaves out the given count, so one line calling with varying counts is reported once.
  host.ReportOnceAtCaller(name + " takes " + std::to_string(takes) + (takes == 1 ? " argument" : " arguments") +
                              ", given " + std::to_string(given),
                          name + " count");
}

namespace {

const char* KindArticle(const char* kind) {
  return kind[0] == 'i' ? "an" : "a";
}

}  // namespace

// Below `given` the machine is open and the argument is there (GetArgCount
// read both): its type is looked at once, and the value read only when it is
// of the native's kind.
template <class T>
T CSquirrel::_TakeArg(int index, int given, const std::string& name, SQObjectType type,
                      SQRESULT (*get)(HSQUIRRELVM, SQInteger, T*), const char* takes) const {
  // A missing argument reads as zero without a report here. One of another kind is reported and
  // reads as zero too, since nothing is converted: an int 3 given for a float becomes 0.0.
  T value{};
  if (index >= given) return value;
  const SQInteger position = static_cast<SQInteger>(index) + 2;
  if (sq_gettype(m_VM, position) == type && SQ_SUCCEEDED(get(m_VM, position, &value))) return value;
  _ReportArgKind(name, index, takes);
  return T{};
}

int CSquirrel::TakeArgInt(int index, int given, const std::string& name) const {
  return _TakeArg<SQInteger>(index, given, name, OT_INTEGER, &sq_getinteger, "int");
}

float CSquirrel::TakeArgFloat(int index, int given, const std::string& name) const {
  return _TakeArg<SQFloat>(index, given, name, OT_FLOAT, &sq_getfloat, "float");
}

bool CSquirrel::TakeArgBool(int index, int given, const std::string& name) const {
  return _TakeArg<SQBool>(index, given, name, OT_BOOL, &sq_getbool, "bool");
}

void CSquirrel::TakeArgString(std::string& out, int index, int given, const std::string& name) const {
  const SQChar* text = _TakeArg<const SQChar*>(index, given, name, OT_STRING, &sq_getstring, "string");
  // The text is copied because the characters belong to the machine. The pointer stays null for a
  // missing or refused argument, which gives an empty string.
  out = text ? text : "";
}

// For a native named wait that takes a float and is given 3, the report reads: wait argument 1
// takes a float, given an int (3; write 3.0); it reads as 0.0.
void CSquirrel::_ReportArgKind(const std::string& name, int index, const char* takes) const {
  const SQInteger position = static_cast<SQInteger>(index) + 2;
  const SQObjectType type = sq_gettype(m_VM, position);
  const std::string wanted = takes;
  std::string given;
  switch (type) {
    case OT_NULL: given = "null"; break;
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(m_VM, position, &value);
      given = "an int (" + std::to_string(value) +
              (wanted == "float" ? "; write " + std::to_string(value) + ".0)" : ")");
      break;
    }
    case OT_FLOAT: {
      SQFloat value = 0.0f;
      sq_getfloat(m_VM, position, &value);
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
      given = std::string("a float (") + text;
      // Both bounds are powers of two and so exact as floats; 2147483647 is not, which is why the
      // upper test is at 2147483648 with >=.
      if (wanted == "int" && (value >= 2147483648.0f || value < -2147483648.0f)) given += ", past the int range";
      given += ")";
      break;
    }
    case OT_BOOL: {
      SQBool value = SQFalse;
      sq_getbool(m_VM, position, &value);
      given = std::string("a bool (") + (value ? "true" : "false") + ")";
      break;
    }
    case OT_STRING: {
      const SQChar* text = nullptr;
      sq_getstring(m_VM, position, &text);
      std::string shown = text ? text : "";
      if (shown.size() > 40) {
        // Steps by whole characters so that none is split: the cut falls at 37, or at 38 when a
        // two-byte character starts at 36. The text has over 40 bytes here, so the walk stays
        // inside it.
        std::size_t cut = 0;
        while (cut < 37) cut += platform::IsShiftJisLead(static_cast<unsigned char>(shown[cut])) ? 2 : 1;
        shown = shown.substr(0, cut) + "...";
      }
      given = "a string (\"" + shown + "\")";
      break;
    }
    case OT_TABLE: given = "a table"; break;
    case OT_ARRAY: given = "an array"; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: given = "a function"; break;
    case OT_CLASS: given = "a class"; break;
    case OT_INSTANCE: given = "an instance"; break;
    case OT_GENERATOR: given = "a generator"; break;
    case OT_THREAD: given = "a thread"; break;
    default: given = "a value of another kind"; break;
  }
  // These must agree with the zero values _TakeArg returns. A new kind needs its own row, or the
  // report ends without a value.
  static constexpr const char* kReadsAs[][2] = {{"int", "0"}, {"float", "0.0"}, {"bool", "false"}, {"string", "\"\""}};
  const char* readsAs = "";
  for (const auto& row : kReadsAs)
    if (wanted == row[0]) readsAs = row[1];
  ReportOnceAtCaller(name + " argument " + std::to_string(index + 1) + " takes " + KindArticle(takes) + " " + wanted +
                         ", given " + given + "; it reads as " + readsAs,
                     name + " " + std::to_string(index));
}

void CSquirrel::ReportOnceAtCaller(const std::string& text, const std::string& kind) const {
  ReportOnceAt(CallerPosition(), text, kind.empty() ? text : kind);
}

bool CSquirrel::IsSuspended() const { return m_VM && sq_getvmstate(m_VM) == SQ_VMSTATE_SUSPENDED; }

// Stack positions start at 1, so 0 can stand for no such argument. An index just past the last
// argument lands on the object's pointer, which passes the bound but fails the type test. Unlike
// the TakeArg readers, the GetArg ones built on this report nothing.
SQInteger CSquirrel::_ArgPosition(int index, SQObjectType type) const {
  if (!m_VM || index < 0) return 0;
  // Position 1 is the environment.
  const SQInteger position = static_cast<SQInteger>(index) + 2;
  if (position > sq_gettop(m_VM)) return 0;
  return sq_gettype(m_VM, position) == type ? position : 0;
}

bool CSquirrel::GetArgBool(int index) const {
  SQBool value = SQFalse;
  const SQInteger position = _ArgPosition(index, OT_BOOL);
  return position && SQ_SUCCEEDED(sq_getbool(m_VM, position, &value)) && value;
}

int CSquirrel::GetArgInt(int index) const {
  SQInteger value = 0;
  const SQInteger position = _ArgPosition(index, OT_INTEGER);
  return position && SQ_SUCCEEDED(sq_getinteger(m_VM, position, &value)) ? value : 0;
}

float CSquirrel::GetArgFloat(int index) const {
  SQFloat value = 0.0f;
  const SQInteger position = _ArgPosition(index, OT_FLOAT);
  return position && SQ_SUCCEEDED(sq_getfloat(m_VM, position, &value)) ? value : 0.0f;
}

void CSquirrel::GetArgString(std::string& out, int index) const {
  const SQChar* text = nullptr;
  const SQInteger position = _ArgPosition(index, OT_STRING);
  out = position && SQ_SUCCEEDED(sq_getstring(m_VM, position, &text)) && text ? text : "";
}

void CSquirrel::PushBool(bool value) {
  if (m_VM) sq_pushbool(m_VM, value ? SQTrue : SQFalse);
}

void CSquirrel::PushInt(int value) {
  if (m_VM) sq_pushinteger(m_VM, value);
}

void CSquirrel::PushFloat(float value) {
  if (m_VM) sq_pushfloat(m_VM, value);
}

void CSquirrel::PushString(const std::string& value) {
  // With -1 the machine measures the text itself, so it ends at the first zero byte.
  if (m_VM) sq_pushstring(m_VM, value.c_str(), -1);
}

// A known name is replaced in its place, so the table holds one entry for each name.
void CSquirrel::_NoteNative(SqNativeInfo info) {
  for (SqNativeInfo& known : m_NativeTable) {
    if (known.name != info.name) continue;
    known = std::move(info);  // bound again: the later binding counts
    return;
  }
  m_NativeTable.push_back(std::move(info));
}

bool CSquirrel::RegisterNative(const std::string& name, std::unique_ptr<ISqFuncObj> funcObj) {
  if (!m_VM || !funcObj) return false;
  ISqFuncObj* object = funcObj.get();
  object->m_pHost = this;
  object->m_Name = name;
  // The closure keeps the plain pointer, which stays valid as the vector grows because the object
  // itself does not move. Binding a name again keeps the earlier object too, as a script may still
  // hold its closure.
  m_FuncObjs.push_back(std::move(funcObj));
  sq_pushroottable(m_VM);
  sq_pushstring(m_VM, name.c_str(), -1);
  sq_pushuserpointer(m_VM, object);
  // The closure takes the pointer off the stack as its free variable. The table then lies at -3
  // under name and closure, sq_newslot takes those two, and the last pop removes the table,
  // leaving the stack as it was.
  sq_newclosure(m_VM, &CSquirrel::_CallNative, 1);
  sq_newslot(m_VM, -3, SQFalse);
  sq_pop(m_VM, 1);
  return true;
}

void CSquirrel::_Print(HSQUIRRELVM, const SQChar* format, ...) {
  using Base::Auxiliary::CDebugWindow;
  if (CDebugWindow::InstanceGone() || !CDebugWindow::GetInstance().IsEnabled()) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf answers the full length even when it cuts: for 5000 bytes the buffer holds 2047, and
  // the difference shows that a cut happened.
  std::size_t size = std::min(static_cast<std::size_t>(length), sizeof buffer - 1);
  // A cut may have split a two-byte character; its lone lead byte goes.
  if (static_cast<std::size_t>(length) > size) {
    std::size_t i = 0;
    while (i < size) i += platform::IsShiftJisLead(static_cast<unsigned char>(buffer[i])) ? 2 : 1;
    // The walk passes the end only when the last byte is a lead byte whose partner was cut off.
    if (i > size) --size;
  }
  if (size > 0 && buffer[size - 1] == '\n') --size;
  buffer[size] = '\0';
  // The finished text: a '%' from the script is not a format again.
  CDebugWindow::GetInstance().OutputText(buffer);
}

// Every closure made by RegisterNative enters here. A thrown error becomes an error in the script;
// otherwise the object's answer goes back to the machine unchanged, so a suspend value reaches it
// too.
SQInteger CSquirrel::_CallNative(HSQUIRRELVM vm) {
  // The closure's one free variable sits on top of the arguments.
  const SQInteger top = sq_gettop(vm);
  if (sq_gettype(vm, top) != OT_USERPOINTER) return sq_throwerror(vm, "invalid this pointer");
  SQUserPointer pointer = nullptr;
  if (SQ_FAILED(sq_getuserpointer(vm, top, &pointer)) || !pointer)
    return sq_throwerror(vm, "invalid get this pointer");
  auto* object = static_cast<ISqFuncObj*>(pointer);
  // Natives read their arguments and push their results on the host's own
  // machine; a script thread runs on another, where they would read and
  // leave values astray.
  const CSquirrel* host = object->GetHost();
  if (host && vm != host->m_VM) return host->_RefuseCallOn(vm, object->GetName());
  return object->Call();
}

SQInteger CSquirrel::_RefuseCallOn(HSQUIRRELVM vm, const std::string& name) const {
  // The position is taken from the calling thread's machine, since the host's own stack does not
  // hold the line that made this call.
  ReportOnceAt(_PositionIn(vm),
               name + " cannot be called from a script thread (newthread): natives run on the scene's own machine "
                      "only; the call gives null",
               name + " thread");
  // No value was pushed, which the script sees as null.
  return 0;
}

bool CSquirrel::_ReadScriptFile(const std::string& fileName, ScriptIncludeList& included, std::string& out,
                                ScriptLineMap* map) {
  return ReadScriptFile(fileName, &included, &out, map);
}

}  // namespace VeskGameSDK4th::GameBase
