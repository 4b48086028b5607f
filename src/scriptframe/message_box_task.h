// The frame's in-game question box ("quit the game?", "back to the title?",
// "overwrite this slot?"): a plate and up to ten picture buttons over a
// dimmed screen that slide and fade in when shown and out when hidden. The
// owning screen calls its task operations from its own update and draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/texture_multi.h"
#include "scriptframe/layout_reader.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CGameScript_MessageBoxTask : public VeskGameSDK4th::GameBase::ITask {
 public:
  static constexpr int kKindCount = 20;
  static constexpr int kButtonCount = 10;
  static constexpr const char* kLayoutFile = "cfg\\MessageBox.ini";
  // The kinds the layout file fills.
  static constexpr int kKindExit = 0;
  static constexpr int kKindGotoTitle = 1;
  static constexpr int kKindMoreSave = 2;
  static constexpr D3DCOLOR kDimColor = 0x64000000u;
  static constexpr int kDimSize = 32;
  static constexpr int kMoveSteps = 15;
  static constexpr int kSlide = 100;

  enum State { kHidden = 0, kShowing = 1, kShown = 2, kHiding = 3 };

  struct Cell {
    std::int32_t column = 0;
    std::int32_t row = 0;
  };
  struct ButtonLayout {
    std::string file;
    std::int32_t x = 0, y = 0;
    std::int32_t columns = 0, rows = 0;
    Cell cells[VeskGameSDK4th::GameBase::CButton::kLookCount];
  };
  struct KindLayout {
    std::string plateFile;
    std::int32_t plateX = 0, plateY = 0;
    std::int32_t plateColumns = 0, plateRows = 0;
    Cell plateCell;
    ButtonLayout buttons[kButtonCount];
  };

  CGameScript_MessageBoxTask(VeskGameSDK4th::GameBase::CTexturePool* pool, int screenWidth, int screenHeight);
  ~CGameScript_MessageBoxTask() override;
  CGameScript_MessageBoxTask(const CGameScript_MessageBoxTask&) = delete;
  CGameScript_MessageBoxTask& operator=(const CGameScript_MessageBoxTask&) = delete;

  // Loads the kind's pictures; the box is drawn only after Show. False, and
  // closed, when the kind is out of range or its plate, yes or no button does
  // not load (each named on stderr and in the log).
  bool Open(int kind);
  // The kind's question in the system's own box, for a box whose pictures
  // did not load: true for yes.
  static bool AskPlainly(int kind);
  void Close();
  // Nothing on a box that is not opened: a box without pictures would hold
  // the screen's input while showing nothing.
  void Show();
  void Hide();
  bool IsShow() const { return m_State == kShowing || m_State == kShown; }
  bool IsMove() const { return m_State == kShowing || m_State == kHiding; }
  bool IsOpened() const { return m_Opened; }
  int GetState() const { return m_State; }
  int GetCurrentKind() const { return m_CurrentKind; }
  void UpdateInput(bool clicked, int x, int y);
  bool IsButtonPush(int index) const;
  bool IsButtonEnter(int index) const;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // The keys of the layout file, storing each entry into its kind of
  // `layouts` (kKindCount of them).
  static std::vector<LayoutKey> LayoutKeys(KindLayout* layouts);

  // For inspection.
  const KindLayout& GetLayout(int kind) const { return m_Layouts[kind]; }
  int GetOffsetY() const { return m_OffsetY.GetValue(); }
  int GetAlpha() const { return m_Alpha.GetValue(); }
  VeskGameSDK4th::GameBase::IButton* GetButton(int index) const;

 private:
  void _ReadLayout();
  void _CreateDimmer();
  // The kind's key in the layout file.
  static std::string _KindName(int kind);
  static void _ReportOnce(const std::string& line);

  KindLayout m_Layouts[kKindCount];
  VeskGameSDK4th::GameBase::CTexturePool* m_pTexturePool;
  std::int32_t m_ScreenWidth;
  std::int32_t m_ScreenHeight;
  bool m_Opened = false;
  std::int32_t m_CurrentKind = 0;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_DimTexture;
  std::unique_ptr<VeskGameSDK4th::GameBase::CDivideTexture> m_pPlate;
  VeskGameSDK4th::Base::Graphics::ITexture* m_pPlateTexture = nullptr;
  std::unique_ptr<VeskGameSDK4th::GameBase::CButton> m_pButtons[kButtonCount];
  VeskGameSDK4th::Base::Graphics::ITexture* m_pButtonTextures[kButtonCount]{};
  std::int32_t m_PlateX = 0, m_PlateY = 0;
  std::int32_t m_ButtonX[kButtonCount]{}, m_ButtonY[kButtonCount]{};
  std::int32_t m_State = kHidden;
  VeskGameSDK4th::Base::CQuadraticCounter m_OffsetX;
  VeskGameSDK4th::Base::CQuadraticCounter m_OffsetY;
  VeskGameSDK4th::Base::CLinearCounter m_Alpha;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
