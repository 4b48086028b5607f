// Full-screen motion blur: after a frame is drawn, the previous result is
// blended over it and the blend is kept for the next frame, so moving
// content leaves fading trails. The task container holds one by value and
// starts, finishes and stops it through the setters below; the blur takes
// part in device loss itself (registered while it lives) and comes back
// after a reset with a new texture and one capture-only frame.
#pragma once

#include "base/counter.h"
#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"

namespace VeskGameSDK4th::Base::Graphics {
class CD3DTexture;
}  // namespace VeskGameSDK4th::Base::Graphics

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

class CMotionBlur3D : public IRestore3DResource, public CD3DDeviceReference {
 public:
  CMotionBlur3D();
  ~CMotionBlur3D() override;
  CMotionBlur3D(const CMotionBlur3D&) = delete;
  CMotionBlur3D& operator=(const CMotionBlur3D&) = delete;

  // Borrows a back-buffer-sized render-target texture from the device's pool
  // (giving back any held one first); false, traced, with no texture.
  bool _Create();
  void _ReleaseTexture();
  // The off state: no texture, strength 0, not finishing.
  void Clear();
  // The per-frame step after everything else is on the render target.
  bool Draw();

  void Release() override;
  void Restore() override;
  void Discard() override;

  bool IsCreated() const { return m_pTexture != nullptr; }
  CD3DTexture* GetTexture() const { return m_pTexture; }
  int GetStrength() const { return m_Strength; }
  void SetStrength(int strength) { m_Strength = strength; }
  bool IsNoPreviousFrame() const { return m_bNoPreviousFrame; }
  void SetNoPreviousFrame(bool set) { m_bNoPreviousFrame = set; }
  bool IsFinishing() const { return m_bFinishing; }
  void SetFinishing(bool set) { m_bFinishing = set; }
  bool IsRestorePending() const { return m_bRestorePending; }
  void SetRestorePending(bool set) { m_bRestorePending = set; }
  CLinearCounter& GetCounter() { return m_Counter; }

 private:
  int m_Strength = 0;  // 0..255: the weight of the previous frame
  CD3DTexture* m_pTexture = nullptr;
  bool m_bNoPreviousFrame = false;
  bool m_bFinishing = false;
  CLinearCounter m_Counter;
  bool m_bRestorePending = false;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
