// The frame-animation layer: a picture strip cut into equal cells side by
// side, each a picture layer of its own, shown one at a time in a loop at a
// set speed, optionally cross-fading from each cell to the next.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "talk/cg/talk_cg_image.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageAnime : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageAnime() = default;
  ~CTalkCgImageAnime() override;

  void Update() override;
  void Draw() override;
  // The cells' content goes with the device: copy them from the strip again.
  void Restore() override;

  int GetKind() override { return 1; }
  void SetPosition(int x, int y) override;
  void SetScale(float sx, float sy, int cx, int cy) override;
  void SetRotate(int angle, int cx, int cy) override;
  void SetMatrix(const D3DMATRIX& matrix) override;
  void SetAlpha(int alpha) override;
  void SetBlur(int blur) override;
  void SetDrawMode(int mode) override;
  POINT GetPosition() override;
  void GetScale(float* sx, float* sy, POINT* center) override;
  void GetRotate(int* angle, POINT* center) override;
  D3DMATRIX GetMatrix() override;
  int GetAlpha() override;
  int GetBlur() override;
  int GetDrawMode() override;
  SIZE GetSize() override;
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }
  void SetFadeInMotion(int kind, int frames) override;
  void SetFadeOutMotion(int kind, int frames) override;
  void PlayFadeIn() override;
  void FinishFadeIn() override;
  void PlayFadeOut() override;
  void FinishFadeOut() override;
  bool DrawSmall() override;

  // Cuts the strip into `cells` cells (0 counts as 1). Refused when the strip
  // does not load or has fewer pixel columns than cells.
  virtual bool Create(const std::string& file, int cells, bool crossFade);
  virtual void Release();
  virtual bool IsCreated() { return !m_Cells.empty(); }
  // 0 counts as 1; the speed stored.
  virtual int SetSpeed(int speed);

  int GetCellCount() const { return m_CellCount; }
  int GetCurrentCell() const { return m_Current; }
  int GetSpeed() const { return m_Speed; }
  // The current cell's alpha over the previous one while cross-fading.
  int GetStepValue() const { return m_Step.GetValue(); }
  CTalkCgImage* GetCell(int index) const {
    return index >= 0 && index < static_cast<int>(m_Cells.size()) ? m_Cells[static_cast<std::size_t>(index)].get()
                                                                    : nullptr;
  }

 private:
  template <class F>
  void _ForEachCell(F f) {
    for (auto& cell : m_Cells) f(*cell);
  }
  // Fills every cell from the strip.
  bool _CopyCells(VeskGameSDK4th::Base::Graphics::ITexture& strip);
  void _DrawCell(CTalkCgImage& cell);
  // False when the device cannot render into textures: the caller draws
  // the current cell alone.
  bool _DrawCrossFade();

  int m_CellCount = 0;
  int m_Speed = 1;
  bool m_bCrossFade = false;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  std::vector<std::unique_ptr<CTalkCgImage>> m_Cells;
  std::string m_FileName;
  int m_Current = 0;
  VeskGameSDK4th::Base::CLinearCounter m_Step;
};

}  // namespace VeskGameSDK4th::GameLibrary
