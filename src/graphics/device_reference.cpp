/*
 * Finds the device and its capabilities through the application window, answering null when there
 * is no window or no Direct3D object for it, and takes the locks guarding device resources in a
 * fixed order.
 */
#include "graphics/device_reference.h"

#include "base/app_manager.h"
#include "graphics/d3d_device.h"
#include "graphics/direct3d8.h"
#include "graphics/restore_manager.h"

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

// Without a device its lock is skipped. The pointers record which locks were entered, so the
// destructor leaves exactly those.
CDeviceResourceLock::CDeviceResourceLock(CCriticalSection& own, Kind kind) : m_Own(own) {
  if (CD3DDevice* device = CD3DDeviceReference::GetDevice()) {
    m_pDevice = &device->GetLock();
    m_pDevice->Enter();
  }
  if (kind == Kind::kChange) {
    m_pManager = &CRestore3DResourceManager::GetInstance()->GetLock();
    m_pManager->Enter();
  }
  m_Own.Enter();
}

// Leaves in the reverse order of entering.
CDeviceResourceLock::~CDeviceResourceLock() {
  m_Own.Leave();
  if (m_pManager != nullptr) m_pManager->Leave();
  if (m_pDevice != nullptr) m_pDevice->Leave();
}

}  // namespace VeskGameSDK4th::Base::Graphics
