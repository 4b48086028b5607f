// The script host: one Squirrel machine (opened and handed over by the script
// frame), the scene scripts it loads, and the typed argument and result access
// of the natives registered on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gamebase/script_file_reader.h"
#include "gamebase/sq_func_obj.h"
#include "squirrel/squirrel.h"

namespace VeskGameSDK4th::GameBase {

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

  // Preprocesses, compiles and runs a script's top-level code. False when no
  // machine is open, the file or an include cannot be read, or it does not
  // compile; a run-time error has gone to the machine's handler and still
  // answers true.
  bool LoadScript(const std::string& fileName);
  // Closes the machine and deletes the binding objects.
  void Close();
  bool IsSuspended() const;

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
  bool RegisterNative(const std::string& name, std::unique_ptr<ISqFuncObj> funcObj);
  template <class T>
  bool RegisterNative(const std::string& name, T* object, typename CSqMemberFuncObj<T>::Func func) {
    return RegisterNative(name, std::make_unique<CSqMemberFuncObj<T>>(func, object, this));
  }

  // The machine's print callback: to the debug window while it is shown.
  static void _Print(HSQUIRRELVM vm, const SQChar* format, ...) __attribute__((format(printf, 2, 3)));
  // The one native behind every registered name.
  static SQInteger _CallNative(HSQUIRRELVM vm);
  static bool _ReadScriptFile(const std::string& fileName, ScriptIncludeList& included, std::string& out);

 private:
  // Stack position of argument index when it holds a value of that type, else 0.
  SQInteger _ArgPosition(int index, SQObjectType type) const;

  HSQUIRRELVM m_VM = nullptr;
  std::vector<std::unique_ptr<ISqFuncObj>> m_FuncObjs;
};

}  // namespace VeskGameSDK4th::GameBase
