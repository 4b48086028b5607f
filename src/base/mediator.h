// Base of objects that belong to an owner and reach it through a back-pointer
// set by whoever creates them.
#pragma once

namespace VeskGameSDK4th::Base {

template <class T>
class mediator {
 public:
  mediator() = default;
  virtual ~mediator() = default;

  void SetOwner(T* owner) { m_owner = owner; }
  T* GetOwner() const { return m_owner; }

 protected:
  T* m_owner = nullptr;
};

}  // namespace VeskGameSDK4th::Base
