// The text layer: a line of text rendered once into a picture, which then
// behaves in every respect like a picture layer.
#pragma once

#include <string>

#include "talk/cg/talk_cg_image.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageText : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageText() = default;
  ~CTalkCgImageText() override;

  void Update() override;
  void Draw() override { m_Image.Draw(); }
  // The picture's content goes with the device: render the text again.
  void Restore() override;
  void Suspend() override { m_Image.Suspend(); }
  void Resume() override { m_Image.Resume(); }

  int GetKind() override { return 14; }
  void SetPosition(int x, int y) override { m_Image.SetPosition(x, y); }
  void SetPositionZ(int z) override { m_Image.SetPositionZ(z); }
  void SetScale(float sx, float sy, int cx, int cy) override { m_Image.SetScale(sx, sy, cx, cy); }
  void SetRotate(int angle, int cx, int cy) override { m_Image.SetRotate(angle, cx, cy); }
  void SetMatrix(const D3DMATRIX& matrix) override { m_Image.SetMatrix(matrix); }
  void SetAlpha(int alpha) override { m_Image.SetAlpha(alpha); }
  void SetBlur(int blur) override { m_Image.SetBlur(blur); }
  void SetDrawMode(int mode) override { m_Image.SetDrawMode(mode); }
  POINT GetPosition() override { return m_Image.GetPosition(); }
  int GetPositionZ() override { return m_Image.GetPositionZ(); }
  void GetScale(float* sx, float* sy, POINT* center) override { m_Image.GetScale(sx, sy, center); }
  void GetRotate(int* angle, POINT* center) override { m_Image.GetRotate(angle, center); }
  D3DMATRIX GetMatrix() override { return m_Image.GetMatrix(); }
  int GetAlpha() override { return m_Image.GetAlpha(); }
  int GetBlur() override { return m_Image.GetBlur(); }
  int GetDrawMode() override { return m_Image.GetDrawMode(); }
  SIZE GetSize() override { return m_Image.GetSize(); }
  void SetWave(bool on) override { m_Image.SetWave(on); }
  void SetWaveSpeed(int speed) override { m_Image.SetWaveSpeed(speed); }
  void SetWaveFrequency(int frequency) override { m_Image.SetWaveFrequency(frequency); }
  void SetWaveAmplitude(int amplitude) override { m_Image.SetWaveAmplitude(amplitude); }
  bool IsWave() override { return m_Image.IsWave(); }
  int GetWaveSpeed() override { return m_Image.GetWaveSpeed(); }
  int GetWaveFrequency() override { return m_Image.GetWaveFrequency(); }
  int GetWaveAmplitude() override { return m_Image.GetWaveAmplitude(); }
  void SetShakeOffset(int x, int y) override { m_Image.SetShakeOffset(x, y); }
  POINT GetShakeOffset() override { return m_Image.GetShakeOffset(); }
  void SetFadeInMotion(int kind, int frames) override { m_Image.SetFadeInMotion(kind, frames); }
  void SetFadeOutMotion(int kind, int frames) override { m_Image.SetFadeOutMotion(kind, frames); }
  void PlayFadeIn() override { m_Image.PlayFadeIn(); }
  void FinishFadeIn() override { m_Image.FinishFadeIn(); }
  void PlayFadeOut() override { m_Image.PlayFadeOut(); }
  void FinishFadeOut() override { m_Image.FinishFadeOut(); }
  bool DrawSmall() override { return m_Image.DrawSmall(); }

  // Renders the text (not shared with other layers) into a picture of its
  // own; false leaves no picture.
  virtual bool SetText(const std::string& text, DWORD color, DWORD shadowColor, int type, int faceKind,
                       int fontWidth, int fontHeight);
  virtual void Release() { m_Image.Release(); }
  virtual bool IsCreated() { return m_Image.IsCreated(); }

  const std::string& GetText() const { return m_Args.text; }
  CTalkCgImage& GetImage() { return m_Image; }

 private:
  struct TextArgs {
    std::string text;
    DWORD color = 0;
    DWORD shadowColor = 0;
    int type = 0;
    int faceKind = 0;
    int fontWidth = 0;
    int fontHeight = 0;
  };
  // Renders the text and copies it into the picture; `create` first makes
  // the picture at the rendered size, else the existing one is filled.
  bool _Render(const TextArgs& args, bool create);

  CTalkCgImage m_Image;
  TextArgs m_Args;
};

}  // namespace VeskGameSDK4th::GameLibrary
