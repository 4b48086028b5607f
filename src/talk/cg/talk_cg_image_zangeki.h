// The slash-effect layer: a CG layer hosting one short full-screen sequence
// (slash images, white flashes, shakes), always at layer 100001. The talk
// manager holds its script while the sequence runs.
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "gamebase/task.h"
#include "sound/sound_ex.h"
#include "platform/d3d8/d3d8_types.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

class CConfigData;

// One slash sequence. It runs in numbered steps from 1; step 0 is the end.
// The screen it draws is 800 x 600.
class CZangekiBase : public VeskGameSDK4th::GameBase::ITask {
 public:
  static constexpr int kSoundCount = 10;
  static constexpr int kFieldWidth = 800;
  static constexpr int kFieldHeight = 600;

  explicit CZangekiBase(CConfigData* config) : m_pConfig(config) {}
  ~CZangekiBase() override = default;
  CZangekiBase(const CZangekiBase&) = delete;
  CZangekiBase& operator=(const CZangekiBase&) = delete;

  void OnAdd() override {}
  // PreUpdate, then a frame of wait or the next step, the flash count and
  // the shake.
  void Update() override;
  // A white screen while a flash lasts, else the sequence's own drawing.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  virtual void Start(int first, int second) = 0;
  virtual void Finish() { m_Step = 0; }
  virtual bool IsFinished() { return m_Step == 0; }
  virtual void PreUpdate() {}
  virtual void Step() = 0;
  virtual void DrawEffect() {}
  // Pass a restore, suspend or resume on to the sequence's pictures.
  virtual void RestoreImages() {}
  virtual void SuspendImages() {}
  virtual void ResumeImages() {}

  int GetStep() const { return m_Step; }
  POINT GetShakeOffset() const { return {m_ShakeX, m_ShakeY}; }
  int GetShakeMode() const { return m_ShakeMode; }
  int GetFlash() const { return m_Flash; }
  int GetWait() const { return m_Wait; }
  VeskGameSDK4th::Base::CSoundEx& GetSound(int slot) { return m_Sounds[static_cast<std::size_t>(slot)]; }
  // Every sound started, as (slot, volume level), oldest first.
  const std::vector<std::pair<int, int>>& GetPlayedSounds() const { return m_Played; }

 protected:
  // Mode 0 off, 1 a swing that dies away, 2 a steady swing.
  void _SetShake(int mode);
  void _ShakeStep();
  void _FillScreen(D3DCOLOR color);
  // From the start, once, at percent of the configured effect volume.
  void _PlaySound(int slot, int percent);
  void _LoadSound(int slot, const char* file);

  int m_ShakeMode = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  int m_ShakeCounter = 0;
  int m_Flash = 0;
  int m_Wait = 0;
  CConfigData* m_pConfig;
  std::array<VeskGameSDK4th::Base::CSoundEx, kSoundCount> m_Sounds;
  std::vector<std::pair<int, int>> m_Played;
  int m_Step = 0;
};

class CTalkCgImageZangeki : public ITalkCgImageTaskBase {
 public:
  static constexpr int kKind = 12;
  CTalkCgImageZangeki() = default;
  ~CTalkCgImageZangeki() override;

  // Builds and starts the sequence of the kind (0 to 4); false for another.
  bool Create(int kind, int first, int second);
  CZangekiBase* GetZangeki() const { return m_pZangeki.get(); }

  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  int GetKind() override { return kKind; }

 private:
  std::unique_ptr<CZangekiBase> m_pZangeki;
};

}  // namespace VeskGameSDK4th::GameLibrary
