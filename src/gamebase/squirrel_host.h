// The script host: one Squirrel machine (opened and handed over by the script
// frame), the scene scripts it loads, and the typed argument and result access
// of the natives registered on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gamebase/script_file_reader.h"
#include "gamebase/sq_func_obj.h"
#include "squirrel/squirrel.h"

namespace VeskGameSDK4th::GameBase {

// What a typed native answers when the machine must see its return value
// as it stands (the suspend value of a native that suspends the machine).
struct SqRawResult {
  SQInteger value = 0;
};

template <class M>
struct SqMethodTraits;
template <class T, class R, class... A>
struct SqMethodTraits<R (T::*)(A...)> {
  using Object = T;
  using Result = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class T, class R, class... A>
struct SqMethodTraits<R (T::*)(A...) const> : SqMethodTraits<R (T::*)(A...)> {};

// A native as the binder registered it: its name, the script types of its
// arguments in order ("int", "float", "bool", "string") and of its result
// ("" for none).
struct SqNativeInfo {
  std::string name;
  std::vector<std::string> arguments;
  std::string result;
};

class CSquirrel {
 public:
  CSquirrel() = default;
  virtual ~CSquirrel();
  CSquirrel(const CSquirrel&) = delete;
  CSquirrel& operator=(const CSquirrel&) = delete;

  // The frame opens the machine, installs its handlers and _Print, and hands
  // it over; the host closes it in Close.
  void SetVM(HSQUIRRELVM vm) { m_VM = vm; }
  HSQUIRRELVM GetVM() const { return m_VM; }
  // Every typed native registered (or asked for without a machine, which
  // lists them for the tools), in the order of their first registration.
  const std::vector<SqNativeInfo>& GetNativeTable() const { return m_NativeTable; }

  // Preprocesses, compiles and runs a script's top-level code. False when no
  // machine is open, the file or an include cannot be read, or it does not
  // compile; a run-time error has gone to the machine's handler and still
  // answers true.
  bool LoadScript(const std::string& fileName);
  // Closes the machine and deletes the binding objects.
  void Close();
  // Where line `line` (and column, 0 for the statement's start) of a loaded
  // script's compiled text came from: the maker's file and line. False for
  // a source the host did not load.
  bool FindOrigin(const std::string& source, int line, int column, ScriptLineMap::Origin* origin) const;
  // FindOrigin for the machine's call-stack printer (sqstd_printcallstackmapped),
  // user being the host.
  static SQBool MapLine(void* user, const SQChar* source, SQInteger line, SQChar* name, SQInteger size,
                        SQInteger* mapped);
  bool IsSuspended() const;
  // The maker's file and line of the innermost script function now running
  // (the caller of a native), as "FILE:LINE"; empty outside a script call.
  std::string CallerPosition() const;
  // A maker's mistake found by a native: "vesk: FILE:LINE: TEXT" on stderr
  // and in the log, without the position when no script runs.
  void ReportAtCaller(const std::string& text) const;

  // Natives' arguments, index 0 the first script argument. Another type, a
  // missing argument or a closed machine gives false, 0, 0.0 or "".
  bool GetArgBool(int index) const;
  int GetArgInt(int index) const;
  float GetArgFloat(int index) const;
  void GetArgString(std::string& out, int index) const;

  // A native's result; nothing on a closed machine.
  void PushBool(bool value);
  void PushInt(int value);
  void PushFloat(float value);
  void PushString(const std::string& value);

  // Binds name in the root table to a closure of _CallNative that carries the
  // binding object; the host keeps the object until Close. A name bound again
  // replaces the slot. False, and the object deleted, without a machine.
  // Natives run on this machine only: one called from a script thread (a
  // machine of its own) is refused with one line at its place and gives null.
  bool RegisterNative(const std::string& name, std::unique_ptr<ISqFuncObj> funcObj);
  template <class T>
  bool RegisterNative(const std::string& name, T* object, typename CSqMemberFuncObj<T>::Func func) {
    return RegisterNative(name, std::make_unique<CSqMemberFuncObj<T>>(func, object));
  }
  // Binds a plain typed method of the object (see CSqTypedFuncObj):
  // RegisterNative<&CGameScript::GetSin>("GetSin", this).
  template <auto Method>
  bool RegisterNative(const std::string& name, typename SqMethodTraits<decltype(Method)>::Object* object);
  // The number of script arguments of the native now running.
  int GetArgCount() const;
  // The typed binder's reads of argument index of the running native `name`,
  // below `given` (what GetArgCount answered; 0, 0.0, false or "" past it).
  // One look at the type: a value of another kind reads as the getters read
  // it and is said once at its place, naming the native and the argument.
  int TakeArgInt(int index, int given, const std::string& name) const;
  float TakeArgFloat(int index, int given, const std::string& name) const;
  bool TakeArgBool(int index, int given, const std::string& name) const;
  void TakeArgString(std::string& out, int index, int given, const std::string& name) const;
  // ReportAtCaller once per position and kind of mistake (`kind`, or the
  // text itself when empty) for the whole run: a script that repeats its
  // mistake every frame, with whatever values, or starts again and again,
  // says so once.
  void ReportOnceAtCaller(const std::string& text, const std::string& kind = "") const;
  // The host whose native runs on this thread (null outside natives), so that
  // a native of another object can report at its script's position.
  static CSquirrel* GetCalling();
  class CCallingScope {
   public:
    explicit CCallingScope(CSquirrel* host);
    ~CCallingScope();
    CCallingScope(const CCallingScope&) = delete;
    CCallingScope& operator=(const CCallingScope&) = delete;

   private:
    CSquirrel* m_pOuter;
  };

  // The machine's print callback: to the debug window while it is shown.
  static void _Print(HSQUIRRELVM vm, const SQChar* format, ...) __attribute__((format(printf, 2, 3)));
  // The one native behind every registered name.
  static SQInteger _CallNative(HSQUIRRELVM vm);
  static bool _ReadScriptFile(const std::string& fileName, ScriptIncludeList& included, std::string& out,
                              ScriptLineMap* map = nullptr);

 private:
  // Stack position of argument index when it holds a value of that type, else 0.
  SQInteger _ArgPosition(int index, SQObjectType type) const;
  // TakeArg... of one kind: `type`, read by `get`, named `takes` when another.
  template <class T>
  T _TakeArg(int index, int given, const std::string& name, SQObjectType type,
             SQRESULT (*get)(HSQUIRRELVM, SQInteger, T*), const char* takes) const;
  // Says that argument index of native `name` is not of the kind it takes.
  void _ReportArgKind(const std::string& name, int index, const char* takes) const;
  // The maker's "FILE:LINE" of the innermost script function running on vm.
  std::string _PositionIn(HSQUIRRELVM vm) const;
  // A native called on another machine than the host's: said, and null.
  SQInteger _RefuseCallOn(HSQUIRRELVM vm, const std::string& name) const;

  void _NoteNative(SqNativeInfo info);

  std::vector<SqNativeInfo> m_NativeTable;
  HSQUIRRELVM m_VM = nullptr;
  std::vector<std::unique_ptr<ISqFuncObj>> m_FuncObjs;
  // By the name each script was compiled under.
  std::vector<std::pair<std::string, ScriptLineMap>> m_LineMaps;
};

// "NAME takes N arguments, given M" at the caller's position.
void ReportArgCount(const CSquirrel& host, const std::string& name, int takes, int given);
// A maker's mistake found by a native of any object: at the calling script's
// position when a native runs, else without one. Once per position and
// kind of mistake (the text when no kind is given).
void ReportAtScript(const std::string& text, const std::string& kind = "");

// The script's name of a native's argument or result type.
template <class T>
constexpr const char* SqTypeName() {
  if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else return "";  // void, and SqRawResult, which the machine takes as it is
}

// The binding of a plain typed method: it reads the script's arguments in
// order through the host's typed getters (int, float, bool, std::string;
// another type reads as 0, 0.0, false or ""), calls the method and pushes
// its result (none for void; SqRawResult goes back to the machine as it is).
// A call with too few or too many arguments still runs (the missing ones read
// as above); the count and an argument of another kind are each said once per
// place in the script, with its file and line.
template <auto Method>
class CSqTypedFuncObj : public ISqFuncObj {
 public:
  using Traits = SqMethodTraits<decltype(Method)>;
  using Object = typename Traits::Object;
  using Result = typename Traits::Result;
  static constexpr int kArgCount = static_cast<int>(std::tuple_size_v<typename Traits::Args>);

  explicit CSqTypedFuncObj(Object* object) : m_Object(object) {}

  int Call() override {
    CSquirrel* host = GetHost();
    CSquirrel::CCallingScope calling(host);
    const int given = host->GetArgCount();
    if (given != kArgCount) ReportArgCount(*host, GetName(), kArgCount, given);
    return _Call(*host, given, std::make_index_sequence<kArgCount>{});
  }

 private:
  template <class A>
  A _Read(const CSquirrel& host, int index, int given) const {
    if constexpr (std::is_same_v<A, int>) {
      return host.TakeArgInt(index, given, GetName());
    } else if constexpr (std::is_same_v<A, float>) {
      return host.TakeArgFloat(index, given, GetName());
    } else if constexpr (std::is_same_v<A, bool>) {
      return host.TakeArgBool(index, given, GetName());
    } else {
      static_assert(std::is_same_v<A, std::string>, "a native takes int, float, bool and string arguments");
      std::string text;
      host.TakeArgString(text, index, given, GetName());
      return text;
    }
  }
  static void _Push(CSquirrel& host, int value) { host.PushInt(value); }
  static void _Push(CSquirrel& host, float value) { host.PushFloat(value); }
  static void _Push(CSquirrel& host, bool value) { host.PushBool(value); }
  static void _Push(CSquirrel& host, const std::string& value) { host.PushString(value); }

  template <std::size_t... I>
  int _Call([[maybe_unused]] CSquirrel& host, [[maybe_unused]] int given, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments in order, all of them first.
    [[maybe_unused]] typename Traits::Args args{
        _Read<std::tuple_element_t<I, typename Traits::Args>>(host, static_cast<int>(I), given)...};
    if constexpr (std::is_void_v<Result>) {
      (m_Object->*Method)(std::get<I>(args)...);
      return 0;
    } else if constexpr (std::is_same_v<Result, SqRawResult>) {
      return (m_Object->*Method)(std::get<I>(args)...).value;
    } else {
      static_assert(std::is_same_v<Result, int> || std::is_same_v<Result, float> || std::is_same_v<Result, bool> ||
                        std::is_same_v<Result, std::string>,
                    "a native answers void, int, float, bool, string or SqRawResult");
      _Push(host, (m_Object->*Method)(std::get<I>(args)...));
      return 1;
    }
  }

  Object* m_Object;
};

template <auto Method>
SqNativeInfo DescribeNative(const std::string& name) {
  using Traits = SqMethodTraits<decltype(Method)>;
  SqNativeInfo info{name, {}, SqTypeName<typename Traits::Result>()};
  std::apply([&](auto... arg) { (info.arguments.push_back(SqTypeName<decltype(arg)>()), ...); },
             typename Traits::Args{});
  return info;
}

template <auto Method>
bool CSquirrel::RegisterNative(const std::string& name, typename SqMethodTraits<decltype(Method)>::Object* object) {
  _NoteNative(DescribeNative<Method>(name));
  return RegisterNative(name, std::make_unique<CSqTypedFuncObj<Method>>(object));
}

}  // namespace VeskGameSDK4th::GameBase
