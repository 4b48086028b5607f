// The hint pictures of the frame's menu screens: one slot per control (the
// buttons 0..99, the sliders from 100). A hint slides or fades in while the
// pointer is on its control and back out when it leaves; controls whose
// hints are the same picture at the same place share one motion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gamebase/motion_texture.h"
#include "gamebase/texture_pool.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CMenuHints {
 public:
  static constexpr int kSlotCount = 110;
  static constexpr int kFirstSliderSlot = 100;
  static constexpr int kKindCount = 6;
  static constexpr int kMotionFrames = 20;

  explicit CMenuHints(VeskGameSDK4th::GameBase::CTexturePool* pool) : m_pTexturePool(pool) {
    for (auto& sharing : m_Sharing) sharing = -1;
  }
  ~CMenuHints() { Release(); }
  CMenuHints(const CMenuHints&) = delete;
  CMenuHints& operator=(const CMenuHints&) = delete;

  // The slot's hint is the picture at (x, y) with a motion of kind 0..5.
  // False when the picture does not load (the slot has no hint); a kind
  // outside 0..5 is traced and gives no hint.
  bool SetUp(int slot, const std::string& file, int x, int y, int kind);
  // Shows the slot's hint (its own or the one it shares) and hides the others.
  // `fromStartOnly`: a hint on its way back is left to go (the CG viewer's
  // buttons); otherwise it comes forward again.
  void Show(int slot, bool fromStartOnly = false);
  // Sends back every hint that is out.
  void HideAll();
  void Update();
  void Draw();
  void Restore();
  void Suspend();
  void Resume();
  void Release();

  // A motion of hint kind 0..5, null for any other kind.
  static std::unique_ptr<VeskGameSDK4th::GameBase::CMotionTextureBase> CreateMotion(int kind);

  // The motion the slot shows, or null.
  VeskGameSDK4th::GameBase::CMotionTextureBase* GetShown(int slot) const;
  VeskGameSDK4th::GameBase::CMotionTextureBase* GetOwn(int slot) const;
  int GetSharing(int slot) const;

 private:
  static bool _InRange(int slot) { return slot >= 0 && slot < kSlotCount; }
  void _Clear(int slot);

  VeskGameSDK4th::GameBase::CTexturePool* m_pTexturePool;
  std::string m_Names[kSlotCount];
  VeskGameSDK4th::Base::Graphics::ITexture* m_pTextures[kSlotCount]{};
  std::unique_ptr<VeskGameSDK4th::GameBase::CMotionTextureBase> m_pPictures[kSlotCount];
  std::int32_t m_Sharing[kSlotCount];
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
