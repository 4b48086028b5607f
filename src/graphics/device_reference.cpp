#include "graphics/device_reference.h"

#include "base/app_manager.h"
#include "graphics/direct3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

CD3DDevice* CD3DDeviceReference::GetDevice() {
  HWND window = CAppManager::GetHWnd();
  if (window == nullptr) return nullptr;
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance()->GetDirect3D8(window);
  return d3d ? d3d->GetDevice() : nullptr;
}

CD3DDeviceCaps* CD3DDeviceReference::GetDeviceCaps() {
  HWND window = CAppManager::GetHWnd();
  if (window == nullptr) return nullptr;
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance()->GetDirect3D8(window);
  return d3d ? d3d->GetDeviceCaps() : nullptr;
}

}  // namespace VeskGameSDK4th::Base::Graphics
