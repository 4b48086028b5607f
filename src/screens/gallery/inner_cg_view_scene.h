// The gallery's full-size viewer: one picture of the CG table over the whole
// screen, with a panel to step through the seen pictures of the item and of
// the whole table, advance by itself, hide the panel and go back. A click
// above the panel or the wheel steps too; pictures wider than the screen pan
// with the pointer. The gallery waits suspended underneath and reads the
// last item shown when the viewer returns.
#pragma once

#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture.h"
#include "gamebase/motion_texture_families.h"
#include "graphics/texture_multi.h"
#include "screens/gallery/cg_view_table.h"
#include "screens/system/button_manager.h"
#include "screens/system/game_task.h"

class CInnerCgViewScene : public IGameTask {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum Button { kPrevInItem = 0, kNextInItem = 1, kAuto = 2, kNextItem = 3, kHide = 4, kBack = 5 };
  enum PanelState { kHidden = 0, kShown = 2, kHiding = 3 };
  static constexpr int kButtons = 6;
  static constexpr int kLooks = 5;
  static constexpr int kAutoFrames = 300;
  static constexpr int kHideFrames = 15;
  static constexpr const char* kPanelFile = "obj\\i000_000.bmp";
  static constexpr const char* kNumberFile = "obj\\i000_001.bmp";
  static constexpr const char* kCountFile = "obj\\i000_002.bmp";
  static constexpr const char* kButtonFile = "obj\\i000_003.bmp";
  static constexpr const char* kExplanationFile = "obj\\i000_004.bmp";

  // The picture's leftward shift in pixels for a pointer at x: a picture
  // wider than the 1280-unit screen pans across its extra width.
  static float PanShift(int pictureWidth, int panX, float s);
  // Panel y of the screen's shape (4:3 screens put it lower).
  static int PanelBase(bool aspect43) { return aspect43 ? 240 : 0; }

  CInnerCgViewScene() = default;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override { m_ButtonManager.Restore(); }
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  int GetPicture() const { return m_Picture; }
  int GetPanelState() const { return m_PanelState; }
  bool IsAuto() const { return m_bAuto; }
  int GetAutoTimer() const { return m_AutoTimer; }
  int GetPanX() const { return m_PanX; }
  const std::string& GetPictureName() const { return m_PictureName; }
  SIZE GetPictureSize() const { return m_PictureImage.GetSize(); }
  VeskGameSDK4th::GameBase::CButton& GetButton(int i) { return m_Buttons[i]; }
  int GetPanelOffset() const { return -m_SlideCounter.GetValue(); }
  int GetPanelAlpha() const { return m_AlphaCounter.GetValue(); }
  bool IsLeaving() const { return m_bLeaving; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using Walk = bool (*)(const cg_view::CConfigData&, cg_view::Place&);

  // Moves to another picture; with none seen left, back to the gallery.
  void _Step(Walk walk);
  void _SelectItem(int index, int category);
  void _LoadPicture();
  void _HidePanel();
  void _Return();
  bool _Aspect43() const;
  void _DrawPanel(float s, float dy, D3DCOLOR colour);

  CTextureMulti m_PanelImage;
  CTextureMulti m_BandImage;
  CTextureMulti m_ButtonImage;
  VeskGameSDK4th::GameBase::CButton m_Buttons[kButtons];
  CButtonManager m_ButtonManager;
  CTextureMulti m_ExplanationImage;
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_Explanations[kButtons];
  CTextureMulti m_NumberImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Numbers;
  CTextureMulti m_CountImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Counts;
  CTextureMulti m_PictureImage;
  std::string m_PictureName;
  VeskGameSDK4th::Base::CQuadraticCounter m_SlideCounter;
  VeskGameSDK4th::Base::CLinearCounter m_AlphaCounter;
  bool m_bAuto = false;
  int m_Picture = 0;
  int m_AutoTimer = 0;
  int m_PanelState = kShown;
  int m_PanX = 0;
  int m_PanY = 0;
  bool m_bBand = false;
  bool m_bLeaving = false;
};
