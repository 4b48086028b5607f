// The message window's picture, its "inner" buttons, the button plate with its
// buttons and help pictures, and the wait mark shown once a message is whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/counter.h"
#include "base/mediator.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/texture_multi.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkMessageManager;

// Common base of window tasks that take pointer input and reach the message manager as their
// mediator owner.
class ITalkMsgWinTaskBase : public GameBase::ITask, public Base::mediator<CTalkMessageManager> {
 public:
  // Takes the pointer position and the click; CTalkMsgWinTask returns true when the pointer is on
  // one of its controls.
  virtual bool UpdateInput(int x, int y, bool click) = 0;
};

// Owns the window's pictures, buttons and motions. The manager sets the layout, calls UpdateInput
// with the pointer and Update once per step, then draws the window and the plate through separate
// calls, so other things can go between them.
class CTalkMsgWinTask : public ITalkMsgWinTaskBase {
 public:
  // Three sections of kSectionSize: slots 0 to 19 for plate set 0, 20 to 39 for the inner buttons,
  // 40 to 59 for plate set 1. The loops rely on 60 being three times 20.
  static constexpr int kButtonCount = 60;
  static constexpr int kSectionSize = 20;
  static constexpr int kMotionFrames = 15;
  // Used for the window and the plate alike. kShowing and kHiding last while counters run; the
  // other two are resting states.
  enum State : int { kHidden = 0, kShowing = 1, kShown = 2, kHiding = 3 };

  // The five cells of a button's looks, as column-row pairs.
  struct ButtonCells {
    // Passed to CButton::Create in this order; pairs left unset point to cell 0, 0.
    int cells[10] = {};
  };

  CTalkMsgWinTask(CTalkMessageManager* owner, CConfigData* config);
  ~CTalkMsgWinTask() override;
  // Not copyable: the slots hold raw pointers to textures of this object's own pool, which two
  // owners would both release.
  CTalkMsgWinTask(const CTalkMsgWinTask&) = delete;
  CTalkMsgWinTask& operator=(const CTalkMsgWinTask&) = delete;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override;
  bool UpdateInput(int x, int y, bool click) override;

  // Fills or refills one slot. An out-of-range slot is traced and ignored, and an empty helpFile
  // gives a button without help.
  void AddButton(int slot, const std::string& file, const std::string& helpFile, int helpMotion, int x, int y,
                 int columns, int rows, const ButtonCells& cells, int helpX, int helpY, int helpColumns,
                 int helpRows, int helpColumn, int helpRow);

  // Layout, set by the message manager.
  void SetWindowFile(const std::string& file);
  void SetWindowPosition(int x, int y) { m_WindowPos = {x, y}; }
  void SetPlateFile(const std::string& file);
  void SetPlatePosition(int x, int y) { m_PlatePos = {x, y}; }
  // Matters for type 3, where the plate rests here while hidden. The offset is worked out when a
  // motion or hide begins, so set both plate positions beforehand.
  void SetPlateBottomPosition(int x, int y) { m_PlateBottomPos = {x, y}; }
  void SetPlateEnabled(bool enabled) { m_PlateEnabled = enabled; }
  // Type 0 switches at once, 1 fades, 2 slides and fades; other values become 0.
  void SetWindowShowType(int type) { m_WindowShowType = (type >= 0 && type <= 2) ? type : 0; }
  // As for the window, with type 3 added: the plate travels between its bottom and shown positions
  // without fading.
  void SetPlateShowType(int type) { m_PlateShowType = (type >= 0 && type <= 3) ? type : 0; }
  void SetSquareFile(const std::string& file);
  void SetSquarePosition(int x, int y) { m_SquarePos = {x, y}; }
  void SetOverlay(const std::string& file, int x, int y);
  const std::string& GetOverlayFileName() const { return m_OverlayFile; }

  void Show();
  void ShowNow();
  void Hide();
  void HideNow();
  // True only while counters run. UpdateInput gives no button the pointer during that time.
  bool IsMoving() const { return m_WindowState == kShowing || m_WindowState == kHiding; }
  int GetWindowState() const { return m_WindowState; }

  void ShowButtonPlate();
  void ShowButtonPlateNow();
  void HideButtonPlate();
  void HideButtonPlateNow();
  bool IsButtonPlateMoving() const { return m_PlateState == kShowing || m_PlateState == kHiding; }
  int GetPlateState() const { return m_PlateState; }

  void DrawButtonPlate();
  void DrawSquare();

  // Use 0 or 1: other values draw slots 40 to 59, but UpdateInput lets them react for exactly 1.
  void SetPlateSet(int set) { m_PlateSet = set; }
  int GetPlateSet() const { return m_PlateSet; }
  // Clears the buttons' pointer and this-frame flags without new input.
  void ForgetButtonInput();
  // The slot isn't checked here or in the two getters below, so it must lie in 0 to kButtonCount -
  // 1.
  GameBase::CButton& GetButton(int slot) { return m_Buttons[static_cast<std::size_t>(slot)]; }
  // Null for a slot without a help picture. The slot keeps ownership, and a later AddButton on it
  // destroys the object.
  GameBase::CMotionTextureBase* GetHelp(int slot) const { return m_Help[static_cast<std::size_t>(slot)].get(); }
  int GetHelpLink(int slot) const { return m_HelpLink[static_cast<std::size_t>(slot)]; }
  POINT GetWindowOffset() const { return m_WindowOffset; }
  POINT GetPlateOffset() const { return m_PlateOffset; }
  int GetWindowAlpha() const { return m_WindowAlpha; }
  int GetPlateAlpha() const { return m_PlateAlpha; }
  float GetScale() const { return m_Scale; }
  POINT GetWindowPosition() const { return m_WindowPos; }
  POINT GetPlatePosition() const { return m_PlatePos; }
  POINT GetSquarePosition() const { return m_SquarePos; }

 private:
  struct Rect {
    int left, top, right, bottom;
    // The right and bottom edges are outside, so areas that touch don't both claim a pixel.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  };

  int _Config(int index) const;
  int _ScreenWidth() const;
  int _ScreenHeight() const;
  int _PlateHeight() const;
  void _StepWindow();
  void _StepPlate();
  void _PlateHover(int x, int y);
  Rect _PlateRect() const;
  bool _IsPlateSlot(int slot) const;
  void _DrawPicture(Base::Graphics::CTextureMulti& picture, float scale, int x, int y, D3DCOLOR color);
  static D3DCOLOR _Color(int alpha);

  CConfigData* m_pConfig;
  // Screen width over design width, fixed in the constructor; a later change of the screen width
  // doesn't reach it.
  float m_Scale = 1.0f;
  int m_WindowShowType = 0;
  int m_PlateShowType = 0;
  bool m_PlateEnabled = true;
  Base::Graphics::CTextureMulti m_Window;
  Base::Graphics::CTextureMulti m_Overlay;
  Base::Graphics::CTextureMulti m_Plate;
  std::string m_WindowFile;
  std::string m_OverlayFile;
  POINT m_WindowPos{0, 0};
  POINT m_OverlayPos{0, 0};
  POINT m_PlatePos{0, 0};
  POINT m_PlateBottomPos{0, 0};
  // Borrowed from m_Pool, null for an empty slot. AddButton and the destructor give these back
  // once the button has let go.
  std::array<Base::Graphics::ITexture*, kButtonCount> m_ButtonTexture{};
  std::array<GameBase::CButton, kButtonCount> m_Buttons;
  GameBase::CTexturePool m_Pool;
  std::array<std::string, kButtonCount> m_HelpFile;
  std::array<Base::Graphics::ITexture*, kButtonCount> m_HelpTexture{};
  // Each one draws from the m_HelpTexture entry of its slot and must be reset before that texture
  // is released.
  std::array<std::unique_ptr<GameBase::CMotionTextureBase>, kButtonCount> m_Help;
  // The slot whose help picture this slot shares, or -1 for its own.
  std::array<int, kButtonCount> m_HelpLink;
  int m_PlateSet = 0;
  Base::Graphics::CTextureMulti m_Square;
  std::string m_SquareFile;
  POINT m_SquarePos{0, 0};
  // Added to the layout positions while drawing, so motions leave those untouched. At rest it is
  // 0, 0.
  POINT m_WindowOffset{0, 0};
  // Also 0, 0 at rest, except for a hidden type-3 plate, which keeps the distance to its bottom
  // position.
  POINT m_PlateOffset{0, 0};
  // From 0 to 255, starting at 0 to match kHidden. It also scales the plate's alpha.
  int m_WindowAlpha = 0;
  int m_PlateAlpha = 0;
  int m_WindowState = kHidden;
  int m_PlateState = kHidden;
  // Which counters run depends on the show type; the Set calls at the start of a motion give them
  // fresh values, so leftovers from an earlier one don't matter.
  Base::CLinearCounter m_WindowFadeAlpha;
  Base::CQuadraticCounter m_WindowSlideY;
  Base::CLinearCounter m_WindowSlideAlpha;
  Base::CLinearCounter m_PlateFadeAlpha;
  Base::CQuadraticCounter m_PlateSlideY;
  Base::CLinearCounter m_PlateSlideAlpha;
  Base::CQuadraticCounter m_PlateBottomX;
  Base::CQuadraticCounter m_PlateBottomY;
  Base::CLinearCounter m_PlateBottomAlpha;
};

// An animated strip of cells in one row. Create loads it, SetOn and Restart control it, and Update
// moves through the cells only while it is on.
class CTalkMsgWaitMarkTask : public GameBase::ITask {
 public:
  explicit CTalkMsgWaitMarkTask(CConfigData* config) : m_pConfig(config) {}
  ~CTalkMsgWaitMarkTask() override = default;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  // Loads the strip of cells; false leaves the mark without a picture.
  bool Create(const std::string& file, int pattern, float speed);
  void ReleasePicture();
  void Disable();
  void SetPosition(int x, int y) { m_Pos = {x, y}; }
  POINT GetPosition() const { return m_Pos; }

  // Switching on goes on from the last cell; call Restart as well to begin with the first.
  void SetOn(bool on) { m_On = on; }
  bool IsOn() const { return m_On; }
  void Restart() { m_Cell = 0.0f; }
  float GetCell() const { return m_Cell; }
  int GetFrameCount() const { return m_FrameCount; }
  bool HasPicture() const { return m_Divide.GetTexture() != nullptr; }

 private:
  CConfigData* m_pConfig;
  Base::Graphics::CTextureMulti m_Picture;
  // Refers to m_Picture in this object and has no texture until Create succeeds.
  GameBase::CDivideTexture m_Divide;
  POINT m_Pos{0, 0};
  int m_FrameCount = 0;
  float m_Speed = 0.0f;
  // Fractional position within the strip, kept from 0 up to but not including m_FrameCount by
  // Update; Draw cuts it to a whole cell.
  float m_Cell = 0.0f;
  bool m_On = false;
};

}  // namespace VeskGameSDK4th::GameLibrary
