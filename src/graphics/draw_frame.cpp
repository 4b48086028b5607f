/*
 * Ties a drawing frame to the application window's Direct3D object and passes scene calls to its
 * device. Initialize or Reinitialize must succeed first; until then the drawing calls return
 * false. The manager owns the Direct3D object, and this class keeps only a pointer and the window
 * it was made for, which it finalizes at the end.
 */
#include "graphics/draw_frame.h"

#include "base/app_manager.h"
#include "graphics/d3d_device.h"
#include "graphics/direct3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

bool CDirect3DDrawFrame::Initialize() {
  HWND window = CAppManager::GetHWnd();
  if (window == nullptr) return false;
  CDirect3D8Manager* manager = CDirect3D8Manager::GetInstance();
  if (!manager->Initialize(window)) return false;
  m_hWnd = window;
  m_pDirect3D = manager->GetDirect3D8(window);
  return m_pDirect3D != nullptr;
}

// Clearing the pointer keeps the destructor from finalizing the window a second time if
// Reinitialize never follows.
void CDirect3DDrawFrame::FinalizeForReset() {
  if (m_pDirect3D != nullptr) CDirect3D8Manager::GetInstance()->FinalizeForReset(m_hWnd);
  m_hWnd = nullptr;
  m_pDirect3D = nullptr;
}

bool CDirect3DDrawFrame::Reinitialize() {
  HWND window = CAppManager::GetHWnd();
  if (window == nullptr) return false;
  CDirect3D8Manager* manager = CDirect3D8Manager::GetInstance();
  if (!manager->InitializeAfterReset(window)) return false;
  m_hWnd = window;
  m_pDirect3D = manager->GetDirect3D8(window);
  return m_pDirect3D != nullptr;
}

CDirect3DDrawFrame::~CDirect3DDrawFrame() {
  if (m_pDirect3D != nullptr) CDirect3D8Manager::GetInstance()->Finalize(m_hWnd);
  m_hWnd = nullptr;
  m_pDirect3D = nullptr;
}

CD3DDevice* CDirect3DDrawFrame::GetDevice() { return m_pDirect3D ? m_pDirect3D->GetDevice() : nullptr; }

bool CDirect3DDrawFrame::Clear(DWORD color) {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  // Both clears run even if the first fails. Depth 1.0 is the far end of the range, so whatever is
  // drawn next lies in front of it.
  const bool target = device->ClearTarget(color);
  const bool depth = device->ClearZBuffer(1.0f);
  return target && depth;
}

bool CDirect3DDrawFrame::BeginScene() {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->BeginScene()) return true;
  // Even when the device is restored, this call returns false: the caller skips the frame and
  // tries again with the next.
  if (IsDeviceLost()) RestoreDevice();
  return false;
}

bool CDirect3DDrawFrame::EndScene() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->EndScene();
}

bool CDirect3DDrawFrame::Present(RECT rect) {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->Present(rect)) return true;
  if (IsDeviceLost()) RestoreDevice();
  return false;
}

bool CDirect3DDrawFrame::Present() {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->Present()) return true;
  if (IsDeviceLost()) RestoreDevice();
  return false;
}

bool CDirect3DDrawFrame::IsDeviceLost() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->IsDeviceLost();
}

bool CDirect3DDrawFrame::RestoreDevice() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->RestoreDevice();
}

}  // namespace VeskGameSDK4th::Base::Graphics
