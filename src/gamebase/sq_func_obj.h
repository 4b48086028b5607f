// Binding objects of natives: each registered native closure carries a pointer
// to one of these, and the host's dispatch calls it.
#pragma once

namespace VeskGameSDK4th::GameBase {

class CSquirrel;

class ISqFuncObj {
 public:
  // Runs the native; answers the number of values it pushed (0 or 1), or the
  // machine's suspend value when the native suspended it.
  virtual int Call() = 0;
  virtual ~ISqFuncObj() = default;
};

// A member function of T that reads its arguments from the host and pushes
// its result there.
template <class T>
class CSqMemberFuncObj : public ISqFuncObj {
 public:
  using Func = int (T::*)(CSquirrel* host);

  CSqMemberFuncObj(Func func, T* object, CSquirrel* host) : m_Func(func), m_Object(object), m_Host(host) {}

  int Call() override { return (m_Object->*m_Func)(m_Host); }

 private:
  Func m_Func;
  T* m_Object;
  CSquirrel* m_Host;
};

}  // namespace VeskGameSDK4th::GameBase
