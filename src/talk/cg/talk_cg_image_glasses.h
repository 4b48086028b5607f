// A picture layer kept for its kind: it loads, moves, fades and is saved
// like a picture, but draws nothing.
#pragma once

#include "talk/cg/talk_cg_image.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageGlasses2 : public CTalkCgImage {
 public:
  int GetKind() override { return 17; }
  void SetPositionZ(int /*z*/) override {}
  int GetPositionZ() override { return 0; }
  void Draw() override {}
  bool DrawSmall() override { return false; }
};

class CTalkCgImageManager;
// The manager's creator of type 17: the picture file.
ITalkCgImageTaskBase* CreateCgGlasses2(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& in);

}  // namespace VeskGameSDK4th::GameLibrary
