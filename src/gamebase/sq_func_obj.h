// Binding objects of natives: each registered native closure carries a pointer
// to one of these, and the host's dispatch calls it.
#pragma once

#include <string>

namespace VeskGameSDK4th::GameBase {

class CSquirrel;

class ISqFuncObj {
 public:
  // Runs the native; answers the number of values it pushed (0 or 1), or the
  // machine's suspend value when the native suspended it.
  virtual int Call() = 0;
  virtual ~ISqFuncObj() = default;

  // The host that registered the object and the name it was bound under
  // (null and empty until then).
  CSquirrel* GetHost() const { return m_pHost; }
  const std::string& GetName() const { return m_Name; }

 private:
  friend class CSquirrel;
  CSquirrel* m_pHost = nullptr;
  std::string m_Name;
};

// A member function of T that reads its arguments from the host and pushes
// its result there.
template <class T>
class CSqMemberFuncObj : public ISqFuncObj {
 public:
  using Func = int (T::*)(CSquirrel* host);

  CSqMemberFuncObj(Func func, T* object) : m_Func(func), m_Object(object) {}

  int Call() override { return (m_Object->*m_Func)(GetHost()); }

 private:
  Func m_Func;
  T* m_Object;
};

}  // namespace VeskGameSDK4th::GameBase
