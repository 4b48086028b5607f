// Transitions are made by number: the scene scripts, the talk engine and the
// scenes name a transition by its number and the factory builds the class,
// falling back to the plain cross-fade where the device is too weak for it.
#pragma once

#include "transitions/trans3d_base.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

class ITrans3DFactory {
 public:
  // A new transition owned by the caller until handed to Destroy; null only
  // when memory runs out.
  virtual ITrans3DBase* Create(int number) = 0;
  virtual void Destroy(ITrans3DBase* trans) = 0;
  virtual ~ITrans3DFactory() = default;
};

class CTrans3DFactory : public ITrans3DFactory {
 public:
  // -1 to 56; 0 and every other number give the cut (CTrans3DNone).
  ITrans3DBase* Create(int number) override;
  // Null is ignored.
  void Destroy(ITrans3DBase* trans) override;
  // Whether the calling thread's device may have the number's own class;
  // false (the cross-fade) without the window's Direct3D object.
  static bool IsCapable(int number);
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
