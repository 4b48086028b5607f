// A slider of the frame's menu screens: a base picture, a fill picture whose
// width is the slider's travel and which is drawn up to the value, and a
// knob. The value runs from 0 to the range.
#pragma once

#include <cstdint>
#include <string>

#include "gamebase/task.h"
#include "gamebase/texture_pool.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CConfigMater : public VeskGameSDK4th::GameBase::ITask {
 public:
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;

  explicit CConfigMater(VeskGameSDK4th::GameBase::CTexturePool* pool) : m_pTexturePool(pool) {}
  ~CConfigMater() override { ReleaseTextures(); }
  CConfigMater(const CConfigMater&) = delete;
  CConfigMater& operator=(const CConfigMater&) = delete;

  void OnAdd() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  // What a slider entry of a layout file gives; the range is at least 1.
  void SetFiles(const std::string& base, const std::string& fill, const std::string& knob);
  void SetPositions(int baseX, int baseY, int fillX, int fillY, int knobX, int knobY);
  void SetRange(int range);
  // Only a slider that an entry set up stands for a value: without one it
  // is inert and its owner writes nothing from it.
  bool IsSetUp() const { return m_bSetUp; }

  void LoadTextures();
  // Whether the base (0), fill (1) or knob (2) picture is loaded.
  bool IsLoaded(int part) const;
  void ReleaseTextures();
  // Clamped to 0..range.
  void SetValue(int value);
  int GetValue() const { return m_Value; }
  int GetRange() const { return m_Range; }
  // Held key and pointer: moves the knob while the pointer is near the fill.
  void UpdateDrag(bool held, int x, int y);
  // The fill's rectangle (left, top, width, height); false without a fill.
  bool GetFillRect(int* x, int* y, int* width, int* height) const;

 private:
  VeskGameSDK4th::GameBase::CTexturePool* m_pTexturePool;
  std::string m_BaseFile;
  std::string m_FillFile;
  std::string m_KnobFile;
  ITexture* m_pBase = nullptr;
  ITexture* m_pFill = nullptr;
  ITexture* m_pKnob = nullptr;
  std::int32_t m_BaseX = 0, m_BaseY = 0;
  std::int32_t m_FillX = 0, m_FillY = 0;
  std::int32_t m_KnobX = 0, m_KnobY = 0;
  std::int32_t m_Range = 0;
  std::int32_t m_Value = 0;
  bool m_bSetUp = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
