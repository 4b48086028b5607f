// The ordinary CG layer, one picture placed in the scene and shown or hidden
// through motion textures; and the colour layer, a filled rectangle.
#pragma once

#include <string>

#include "gamebase/motion_texture.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_layer.h"
#include "transitions/gaussian_blur.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImage : public CTalkCgImageLayer {
 public:
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;
  using CMotionTextureBase = VeskGameSDK4th::GameBase::CMotionTextureBase;

  enum FadeState : int { kHidden = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };

  CTalkCgImage();
  ~CTalkCgImage() override;

  void Update() override;
  void Draw() override;
  void Restore() override {}

  int GetKind() override { return 0; }
  void SetPositionZ(int z) override { m_Z = z; }
  int GetPositionZ() override { return m_Z; }
  SIZE GetSize() override;
  void SetWave(bool on) override {
    m_bWave = on;
    m_WavePhase = 0;
  }
  void SetWaveSpeed(int speed) override { m_WaveSpeed = speed; }
  void SetWaveFrequency(int frequency) override { m_WaveFrequency = frequency; }
  void SetWaveAmplitude(int amplitude) override { m_WaveAmplitude = amplitude; }
  bool IsWave() override { return m_bWave; }
  int GetWaveSpeed() override { return m_WaveSpeed; }
  int GetWaveFrequency() override { return m_WaveFrequency; }
  int GetWaveAmplitude() override { return m_WaveAmplitude; }
  void SetFadeInMotion(int kind, int frames) override;
  void SetFadeOutMotion(int kind, int frames) override;
  void PlayFadeIn() override;
  void FinishFadeIn() override;
  void PlayFadeOut() override;
  void FinishFadeOut() override;
  bool DrawSmall() override;
  ShakeKeep KeepForShake(int width, int height, std::string* key) override;

  // An empty own picture of the size (the colour is not used).
  virtual bool Create(int width, int height, D3DCOLOR color);
  // The picture through the manager's texture pool.
  virtual bool Load(const std::string& file);
  virtual void Release();
  virtual bool IsCreated();

  int GetFadeState() const { return m_FadeState; }
  int GetWavePhase() const { return m_WavePhase; }
  const std::string& GetFileName() const { return m_FileName; }
  ITexture* GetTexture() const { return m_pTexture; }
  // The thumbnail picture's name: "obj\small\" after the "sys_N\" folder of
  // an alternative-content name, else in front of the name.
  static std::string SmallFileName(const std::string& file);
  // The layer transform (screen scale c), for owners that draw the picture
  // through a stand-in such as a thumbnail.
  D3DMATRIX LayerTransform(float c, bool withShake) { return _LayerTransform(c, withShake); }

 protected:
  // The layer transform after the screen scale c, shake offset included
  // when effects are on; translation by c times the position.
  D3DMATRIX _LayerTransform(float c, bool withShake);
  D3DCOLOR _VertexColor() const;
  bool _IsMoreThanTranslation() const;
  void _DrawWave(const D3DMATRIX& matrix, D3DCOLOR color);
  // The picture blurred at the layer's strength when the layer blurs and the
  // device can (it is kept while nothing changes); null when the picture is
  // shown sharp.
  VeskGameSDK4th::Base::Graphics::CD3DTexture* _BlurredPicture(VeskGameSDK4th::Base::Graphics::CD3DDevice* device);
  void _SetFadeMotion(CMotionTextureBase** motion, int kind, int frames);

  ITexture* m_pTexture = nullptr;
  bool m_bOwnTexture = false;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_OwnTexture;
  CMotionTextureBase* m_pFadeIn = nullptr;
  CMotionTextureBase* m_pFadeOut = nullptr;
  VeskGameSDK4th::GameBase::CMotionTextureFactory m_MotionFactory;
  int m_FadeState = kHidden;
  std::string m_FileName;
  int m_Z = 0;
  bool m_bWave = false;
  int m_WaveSpeed = 0;
  int m_WaveFrequency = 0;
  int m_WaveAmplitude = 0;
  int m_WavePhase = 0;
  // The picture blurred at the layer's strength, kept while nothing changes.
  VeskGameSDK4th::Base::Graphics::Graphics3D::CGaussianBlurredPicture m_Blurred;
};

class CTalkCgImageColor : public ITalkCgImageTaskBase {
 public:
  void Draw() override;

  int GetKind() override { return 3; }
  void SetPosition(int x, int y) override {
    m_X = x;
    m_Y = y;
  }
  POINT GetPosition() override { return {m_X, m_Y}; }
  void SetPositionZ(int z) override { m_Z = z; }
  int GetPositionZ() override { return m_Z; }
  SIZE GetSize() override { return {m_Width, m_Height}; }
  ShakeKeep KeepForShake(int width, int height, std::string* key) override;
  void DrawFillOver(int width, int height) override;

  virtual bool Create(int width, int height, D3DCOLOR color);
  virtual void Release() { m_bCreated = false; }
  virtual bool IsCreated() { return m_bCreated; }
  D3DCOLOR GetColor() const { return m_Color; }

 private:
  int m_Z = 0;
  D3DCOLOR m_Color = 0;
  bool m_bCreated = false;
  int m_X = 0;
  int m_Y = 0;
  int m_Width = 0;
  int m_Height = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
