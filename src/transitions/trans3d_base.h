// A screen transition: joins the picture of the old task list with the one of
// the new list at a level from 0 (nothing has happened) to 1024 (done). What
// a transition needs captured is its image kind; the runner calls the one
// draw operation that kind selects, once per frame inside the scene.
#pragma once

#include <cstdint>

namespace VeskGameSDK4th::Base::Graphics {
class CD3DDevice;
class ITexture;
}  // namespace VeskGameSDK4th::Base::Graphics

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// The alpha of a level: 0 to 256 over the levels 0 to 1024.
constexpr std::uint32_t LevelAlpha(int level) { return static_cast<std::uint32_t>(level) >> 2; }
// The vertex colour that draws a picture unchanged at alpha a (its low 8 bits).
constexpr std::uint32_t WhiteAlpha(std::uint32_t a) { return (a << 24) | 0x00FFFFFFu; }

// Image kinds: what the runner captures.
enum Trans3DKind : int {
  kTrans3DKindNone = 0,  // nothing; Draw
  kTrans3DKindOld = 1,   // the old picture; DrawOld over the new list
  kTrans3DKindNew = 2,   // the new picture; DrawNew over the old one
  kTrans3DKindBoth = 3,  // both pictures; DrawBoth
};

class ITrans3DBase {
 public:
  virtual int GetKind() = 0;
  // Each class overrides the one operation of its kind; the others refuse.
  virtual bool Draw(CD3DDevice* device, int level);
  virtual bool DrawOld(CD3DDevice* device, ITexture* oldImage, int level);
  virtual bool DrawNew(CD3DDevice* device, ITexture* newImage, int level);
  virtual bool DrawBoth(CD3DDevice* device, ITexture* oldImage, ITexture* newImage, int level);
  // A transition of the old picture alone may ask the rendering runner to
  // draw the new picture into a texture too and copy it onto the screen
  // before DrawOld: a scene that stays the same through the transition is
  // then not drawn again each frame (the device keeps a target's unchanged
  // draws). The screen gets the same pixels either way.
  virtual bool KeepsNewPicture() { return false; }
  virtual ~ITrans3DBase() = default;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
