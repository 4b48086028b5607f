// The base of every object that lives on the device: the device and the
// capabilities of the calling thread's application window.
#pragma once

namespace VeskGameSDK4th::Base::Graphics {

class CD3DDevice;
class CD3DDeviceCaps;

class CD3DDeviceReference {
 public:
  virtual ~CD3DDeviceReference() = default;
  // Null on a thread that is neither an application's nor attached to one.
  static CD3DDevice* GetDevice();
  static CD3DDeviceCaps* GetDeviceCaps();
};

}  // namespace VeskGameSDK4th::Base::Graphics
