// The noise layers: a flickering grain over the whole screen. A half-size
// window of a pooled picture is drawn doubled and jumps to a random place
// every few frames; the plain layer uses the system's grain picture, the
// second one a picture the script names.
#pragma once

#include <string>

#include "base/random.h"
#include "graphics/texture.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageNoise : public ITalkCgImageTaskBase {
 public:
  static constexpr const char* kFileName = "sys\\noise2_small.bmp";

  CTalkCgImageNoise() = default;
  ~CTalkCgImageNoise() override;

  void Update() override;
  void Draw() override;

  int GetKind() override { return 5; }
  SIZE GetSize() override { return {m_Width, m_Height}; }

  // The system's grain picture; false when the pool cannot give it.
  virtual bool Create(int width, int height);
  // Gives the picture back and clears the window and the size.
  virtual void Release();

  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  int GetFrameCount() const { return m_FrameCount; }
  POINT GetWindow() const { return {m_WindowX, m_WindowY}; }
  VeskGameSDK4th::Base::Graphics::ITexture* GetTexture() const { return m_pTexture; }

 protected:
  // Frames between window moves, less one.
  virtual int _FrameLimit() const { return 3; }
  bool _Load(const std::string& file, int width, int height);
  bool _IsReady() const { return m_pTexture != nullptr && m_pTexture->IsCreated(); }

  VeskGameSDK4th::Base::Graphics::ITexture* m_pTexture = nullptr;
  VeskGameSDK4th::Base::CRandom m_Random;
  int m_FrameCount = 0;
  int m_WindowX = 0;
  int m_WindowY = 0;
  int m_Width = 0;
  int m_Height = 0;
};

class CTalkCgImageNoiseEx : public CTalkCgImageNoise {
 public:
  int GetKind() override { return 6; }
  // The named picture from the pool.
  bool Create(const std::string& file, int width, int height) { return _Load(file, width, height); }

 private:
  // The grain picture's Create is not this layer's.
  using CTalkCgImageNoise::Create;

 protected:
  int _FrameLimit() const override { return 1; }
};

}  // namespace VeskGameSDK4th::GameLibrary
