// CEditTextTexture: a one-line text field drawn in the game picture. It takes
// the keys and input-method messages of the application window while it is
// open, shows the composition on a light background at the caret, and a
// blinking caret. Caret positions count characters (a Shift-JIS pair is one).
#pragma once

#include <string>

#include "base/win_msg_hook.h"
#include "gamebase/string_texture.h"
#include "gamebase/task.h"
#include "graphics/texture_multi.h"

namespace VeskGameSDK4th::GameBase {

class CEditTextTexture : public Base::IWinMsgHook, public ITask {
 public:
  CEditTextTexture();
  ~CEditTextTexture() override;
  CEditTextTexture(const CEditTextTexture&) = delete;
  CEditTextTexture& operator=(const CEditTextTexture&) = delete;

  // Opening gives the window its input context back; closing takes it away.
  void _OpenIME();
  void _CloseIME();

  void GetText(std::string& text) const { text = m_String; }
  void SetText(const std::string& text);
  void SetPosition(int x, int y);
  void _UpdateCaretPos();
  void _UpdateCompositionPos();
  // An existing caret takes a new colour or width at once; otherwise they
  // apply at the next opening. A width below 1 is ignored.
  void SetCaretColor(DWORD color);
  void SetCaretWidth(int width);
  DWORD GetCaretColor() const { return m_CaretColor; }
  int GetCaretWidth() const { return m_CaretWidth; }

  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // The byte offset of character n: the length for n = the character count,
  // 0 beyond. The character starting at byte b: the count for b = the
  // length, 0 when b starts no character.
  static int ByteFromCharIndex(const std::string& text, int n);
  static int CharIndexFromByte(const std::string& text, int b);

  CStringTexture& GetTextTexture() { return m_Text; }
  CStringTexture& GetCompositionTexture() { return m_CompositionText; }
  const std::string& GetComposition() const { return m_Composition; }
  bool IsEditing() const { return m_bEditing; }
  bool IsComposing() const { return m_bComposing; }
  bool IsCompositionShown() const { return m_bCompositionShown; }
  int GetCaretColumn() const { return m_CaretColumn; }
  int GetCompositionCaret() const { return m_CompositionCaret; }
  int GetCaretAlpha() const { return m_bCaretOn ? m_CaretAlpha : 0; }
  POINT GetCaretPos() const { return POINT{m_CaretX, m_CaretY}; }
  POINT GetCompositionPos() const { return POINT{m_CompositionX, m_CompositionY}; }
  bool HasCaretTexture() const { return m_Caret.IsCreated(); }

 private:
  void _CreateCaret();
  void _SetComposition(const std::string& text);
  void _ClearComposition();
  void _ResetBlink();
  void _MoveCaret(int column);
  void _Clamp();
  // The point of character c of a line (after the last one at the end).
  POINT _CharPoint(CStringTexture& texture, int line, int c, bool composition, bool lessMargin);

  HWND m_hWnd;
  CStringTexture m_Text;
  CStringTexture m_CompositionText;
  Base::Graphics::CTextureMulti m_Caret;
  Base::Graphics::CTextureMulti m_CompositionBack;
  std::string m_String;
  std::string m_Composition;
  bool m_bEditing = false;
  bool m_bComposing = false;
  bool m_bCompositionShown = false;
  bool m_bCaretOn = false;
  DWORD m_CaretColor = 0xFF000000u;
  int m_BlinkPeriod = 30;
  int m_CaretLine = 0;
  int m_CaretColumn = 0;
  int m_BlinkCounter = 0;
  int m_CaretWidth = 2;
  int m_CaretAlpha = 255;
  int m_CaretX = 0;
  int m_CaretY = 0;
  int m_CompositionCaret = 0;
  DWORD m_CompositionBackColor = 0xFFFFFFFFu;
  int m_CompositionX = 0;
  int m_CompositionY = 0;
};

}  // namespace VeskGameSDK4th::GameBase
