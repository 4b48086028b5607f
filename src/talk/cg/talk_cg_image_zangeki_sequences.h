// The five slash sequences and the spark bursts of the first. Each runs its
// numbered steps from the slash layer's update on an 800 x 600 field.
#pragma once

#include <array>
#include <list>
#include <memory>
#include <string>

#include "base/counter.h"
#include "gamebase/sprite_texture.h"
#include "graphics/d3d_texture.h"
#include "talk/cg/talk_cg_image_zangeki.h"

namespace VeskGameSDK4th::GameLibrary {

// Spark bursts: a picture flashes at a point and fades out.
class CSparkTexture : public VeskGameSDK4th::GameBase::ITask {
 public:
  static constexpr int kFadeFrames = 30;
  static constexpr int kLifeFrames = 35;

  struct BURST {
    RECT rect{0, 0, 0, 0};
    int image = 0;
    VeskGameSDK4th::Base::CLinearCounter fade;
    VeskGameSDK4th::Base::CLinearCounter life;
  };

  CSparkTexture();
  ~CSparkTexture() override;

  // The field size, and the two burst pictures.
  void Setup(int width, int height);
  // A burst centred on (x, y), with one of the pictures at random.
  void Burst(int x, int y);
  void SetShakeOffset(int x, int y) {
    m_ShakeX = x;
    m_ShakeY = y;
  }

  void OnAdd() override {}
  // Ages every burst; a burst past its life goes.
  void Update() override;
  // Fades every burst by a frame and draws it.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  const std::list<BURST>& GetBursts() const { return m_Bursts; }

 private:
  std::list<BURST> m_Bursts;
  int m_Width = 0;
  int m_Height = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  std::array<VeskGameSDK4th::Base::Graphics::CD3DTexture, 2> m_Images;
};

// What the sequences share: pictures that wipe in or zoom out.
class CZangekiSequence : public CZangekiBase {
 public:
  using CSpriteTexture = VeskGameSDK4th::GameBase::CSpriteTexture;
  using CLinearCounter = VeskGameSDK4th::Base::CLinearCounter;

  // Wipe directions.
  enum : int { kDown = 0, kUp = 1, kRight = 2, kLeft = 3 };
  static constexpr int kSlashKinds = 12;

  using CZangekiBase::CZangekiBase;

  // The slash picture of a kind and the direction it wipes in; a kind
  // outside the table has no picture and wipes down.
  static const char* SlashImageName(int kind);
  static int WipeDirection(int kind);

 protected:
  // Loads the picture of the kind at (0, 0), opaque, and starts the wipe.
  void _SetSlashImage(CSpriteTexture& image, int kind);
  // Starts a full-field wipe in the direction (A runs over it).
  void _StartWipe(int direction);
  // One frame of the wipe; true once it has ended.
  bool _WipeStep(CSpriteTexture& image);
  // Starts a zoom: A to the width, B to the height, C from 255 to 0, all
  // over 30 frames.
  void _StartZoom(int width, int height);
  // One frame of the zoom over A, B and C; true once A has ended.
  bool _ZoomStep(CSpriteTexture& image);
  // Updates the picture and moves it by the shake offset.
  void _UpdateImage(CSpriteTexture& image);
  void _LoadImage(CSpriteTexture& image, const char* file, int x, int y, int alpha);

  int m_Direction = kDown;
  CLinearCounter m_A;
  CLinearCounter m_B;
  CLinearCounter m_C;
};

// A sequence that shows a single picture.
class CZangekiOneImage : public CZangekiSequence {
 public:
  using CZangekiSequence::CZangekiSequence;
  void PreUpdate() override { _UpdateImage(m_Image); }
  void RestoreImages() override { m_Image.Restore(); }
  void SuspendImages() override { m_Image.Suspend(); }
  void ResumeImages() override { m_Image.Resume(); }
  CSpriteTexture& GetImage() { return m_Image; }

 protected:
  CSpriteTexture m_Image;
};

class CZangeki1 : public CZangekiSequence {
 public:
  using CZangekiSequence::CZangekiSequence;
  void Start(int first, int second) override;
  void PreUpdate() override;
  void Step() override;
  void DrawEffect() override;
  void RestoreImages() override;
  void SuspendImages() override;
  void ResumeImages() override;
  const CSparkTexture& GetSpark() const { return m_Spark; }
  CSpriteTexture& GetImage(int i) { return m_Images[static_cast<std::size_t>(i)]; }

 private:
  std::array<CSpriteTexture, 5> m_Images;
  CSparkTexture m_Spark;
};

class CZangeki2 : public CZangekiOneImage {
 public:
  using CZangekiOneImage::CZangekiOneImage;
  void Start(int first, int second) override;
  void Step() override;
  void DrawEffect() override;
};

class CZangeki3 : public CZangekiOneImage {
 public:
  using CZangekiOneImage::CZangekiOneImage;
  void Start(int first, int second) override;
  void Step() override;
  void DrawEffect() override;
};

class CZangeki4 : public CZangekiSequence {
 public:
  using CZangekiSequence::CZangekiSequence;
  void Start(int first, int second) override;
  void PreUpdate() override;
  void Step() override;
  void DrawEffect() override;
  void RestoreImages() override;
  void SuspendImages() override;
  void ResumeImages() override;
  CSpriteTexture& GetImage() { return m_Image; }
  CSpriteTexture& GetSecondImage() { return m_Second; }

 private:
  void _ShowStage(const char* file);

  CSpriteTexture m_Image;
  CSpriteTexture m_Second;
};

class CZangeki5 : public CZangekiOneImage {
 public:
  using CZangekiOneImage::CZangekiOneImage;
  void Start(int first, int second) override;
  void Step() override;
  void DrawEffect() override;

 private:
  int m_ImageKind = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
