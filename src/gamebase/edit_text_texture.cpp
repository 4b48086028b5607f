/*
 * Runs a single-line text field that is edited through the Windows input method. Between _OpenIME
 * and _CloseIME, OnWinMsg turns window messages into edits of m_String, and SetText passes each
 * new string on to the texture that shows it. Caret positions are measured from that texture, so
 * the text is set before the caret moves. Strings hold Shift-JIS bytes while caret columns count
 * characters, and ByteFromCharIndex and CharIndexFromByte convert between the two. Update blinks
 * the caret and retires a finished composition, and Draw layers the text, the composition and the
 * caret.
 */
#include "gamebase/edit_text_texture.h"

#include <algorithm>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/string_util.h"
#include "base/window.h"
#include "platform/imm/imm.h"
#include "platform/win32/input_state.h"

namespace VeskGameSDK4th::GameBase {

using Base::CAppManager;

namespace {

// The index must be inside the text and at the start of a character. The second byte of a
// Shift-JIS pair can have a lead byte's value, which is why scans begin at byte 0.
int CharBytes(const std::string& text, std::size_t at) {
  return Base::IsSjisLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
}

int CharCount(const std::string& text) { return CEditTextTexture::CharIndexFromByte(text, static_cast<int>(text.size())); }

// Returns null while there is no application or window, so callers test the result.
Base::CIME* WindowIME() {
  Base::IAppBase* app = CAppManager::GetCurrentApp();
  Base::IWindow* window = app ? app->GetWindow() : nullptr;
  return window ? window->GetIME() : nullptr;
}

// The size first, then a buffer of that size.
std::string ReadCompositionString(HIMC context, DWORD index) {
  const LONG size = ImmGetCompositionStringA(context, index, nullptr, 0);
  // Zero means an empty string and a negative value an error; both come back as empty text.
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  const LONG read = ImmGetCompositionStringA(context, index, text.data(), static_cast<DWORD>(size));
  // A failed second read is negative and is clamped to 0, so the filler zeros are never returned
  // as text.
  text.resize(static_cast<std::size_t>(std::clamp<LONG>(read, 0, size)));
  return text;
}

void SetUpText(CStringTexture& texture, DWORD color) {
  texture.SetMaxLineNum(1);
  // The end of a composition applies this limit in bytes, so 34 leaves room for 17 double-byte
  // characters.
  texture.SetMaxCharNum(34);
  texture.GetFont().m_Width = 0;
  texture.GetFont().m_Height = 24;
  texture.SetQuality(2);
  texture.SetType(2);
  texture.SetColor(color);
}

}  // namespace

CEditTextTexture::CEditTextTexture() : m_hWnd(CAppManager::GetHWnd()) {
  // The hook list holds this object's address, so the destructor has to remove it before the
  // object goes away.
  CAppManager::AddWinMsgHook(this);
  SetUpText(m_Text, 0xFFFFFFu);
  SetUpText(m_CompositionText, 0x32FFFFu);
  SetPosition(0, 0);
  m_Text.SetAlpha(256);
  SetText("");
}

CEditTextTexture::~CEditTextTexture() { CAppManager::RemoveWinMsgHook(this); }

// Walks from the start, one character at a time. For a one-byte, a two-byte and a one-byte
// character, indices 0 to 3 give bytes 0, 1, 3 and 4. An index past the end gives 0, not the size.
int CEditTextTexture::ByteFromCharIndex(const std::string& text, int n) {
  if (n < 0) return 0;
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    if (at >= text.size()) return 0;
    at += static_cast<std::size_t>(CharBytes(text, at));
  }
  // A lone lead byte at the end steps one past the text, so the result is held to the size.
  return static_cast<int>(std::min(at, text.size()));
}

// The inverse walk: in the same four-byte text, byte 3 gives index 2. A byte inside a character,
// such as 2, or one beyond the end gives 0.
int CEditTextTexture::CharIndexFromByte(const std::string& text, int b) {
  if (b < 0) return 0;
  std::size_t at = 0;
  int index = 0;
  while (at < text.size() && at < static_cast<std::size_t>(b)) {
    at += static_cast<std::size_t>(CharBytes(text, at));
    ++index;
  }
  if (at == static_cast<std::size_t>(b)) return index;
  return 0;
}

// ------------------------------------------------------------ open, close

void CEditTextTexture::_OpenIME() {
  // Pairs with DetachContext in _CloseIME and comes first, because the ImmGetContext call below
  // needs the window's context back.
  if (Base::CIME* ime = WindowIME()) ime->RestoreContext();
  m_bEditing = true;
  m_bComposing = false;
  // Cleared before the caret calls below, since _UpdateCaretPos uses this flag to choose between
  // the text and the composition.
  m_bCompositionShown = false;
  m_CaretLine = 0;
  m_CaretColumn = 0;
  m_CompositionCaret = 0;
  _CreateCaret();
  _ResetBlink();
  _MoveCaret(0);
  if (HIMC context = ImmGetContext(m_hWnd)) {
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmSetOpenStatus(context, TRUE);
    // The input method's own composition window goes out of sight.
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_FORCE_POSITION;
    // As a signed LONG this value is -268435457, far to the left of and above the window.
    form.ptCurrentPos = POINT{static_cast<LONG>(0xEFFFFFFFu), static_cast<LONG>(0xEFFFFFFFu)};
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(m_hWnd, context);
  }
}

void CEditTextTexture::_CloseIME() {
  // Cleared first, so that OnWinMsg ignores any messages the cancel below causes. Only the
  // unfinished composition is dropped; m_String stays.
  m_bEditing = false;
  m_bComposing = false;
  m_bCompositionShown = false;
  _ClearComposition();
  m_Caret.Release();
  if (HIMC context = ImmGetContext(m_hWnd)) {
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_DEFAULT;
    ImmSetCompositionWindow(context, &form);
    ImmSetOpenStatus(context, FALSE);
    ImmReleaseContext(m_hWnd, context);
  }
  // Comes last, because the calls above still need the context attached.
  if (Base::CIME* ime = WindowIME()) ime->DetachContext();
}

void CEditTextTexture::_CreateCaret() {
  m_Caret.Release();
  const int height = m_Text.GetFont().m_Height + m_Text.GetMargin().y;
  // Without a caret the field still works.
  if (!m_Caret.Create(m_CaretWidth, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    m_Caret.Release();
    return;
  }
  m_Caret.Fill(m_CaretColor);
}

void CEditTextTexture::SetCaretColor(DWORD color) {
  m_CaretColor = color;
  if (m_Caret.IsCreated()) m_Caret.Fill(m_CaretColor);
}

void CEditTextTexture::SetCaretWidth(int width) {
  if (width < 1 || width == m_CaretWidth) return;
  m_CaretWidth = width;
  // Without a caret the width is just stored, and the next _OpenIME uses it.
  if (m_Caret.IsCreated()) _CreateCaret();
}

// ------------------------------------------------------------------ text

void CEditTextTexture::SetText(const std::string& text) {
  // The caret is left alone here. Callers place it afterwards, when _Clamp can measure the new
  // line.
  m_Text.SetString(text);
  m_Text.ShowAll();
  m_String = text;
}

void CEditTextTexture::SetPosition(int x, int y) {
  m_Text.SetPosition(x, y);
  _UpdateCaretPos();
  _UpdateCompositionPos();
}

// Called on editing keys, so the caret is solid while the user types and starts a full visible
// phase.
void CEditTextTexture::_ResetBlink() {
  m_BlinkCounter = 0;
  m_bCaretOn = true;
  m_CaretAlpha = 255;
  _UpdateCaretPos();
}

void CEditTextTexture::_MoveCaret(int column) {
  m_CaretLine = 0;
  // May be out of range: Left at column 0 passes -1 and Right at the end passes one too many, and
  // _Clamp brings both back.
  m_CaretColumn = column;
  _UpdateCaretPos();
}

void CEditTextTexture::_Clamp() {
  // The line is settled first because the column limit depends on it. Taking the maximum last
  // turns the -1 of a text without lines into 0.
  m_CaretLine = std::max(0, std::min(m_CaretLine, m_Text.GetLineNum() - 1));
  m_CaretColumn = std::max(0, std::min(m_CaretColumn, m_Text.GetLineCharNum(m_CaretLine)));
  m_CompositionCaret = std::max(0, std::min(m_CompositionCaret, m_CompositionText.GetLineCharNum(0)));
}

// Finds the point where a caret before character c stands. Past the last character it is that
// character's right edge plus the interval: a character at x 100, 12 wide, with an interval of 2
// gives 114. An empty line has no character to measure, so the point comes from the texture's
// position.
POINT CEditTextTexture::_CharPoint(CStringTexture& texture, int line, int c, bool composition, bool lessMargin) {
  const int count = texture.GetLineCharNum(line);
  const POINT margin = texture.GetMargin();
  if (c < count) return texture.GetCharPos(line, c);
  if (count > 0) {
    const POINT p = texture.GetCharPos(line, c - 1);
    const SIZE s = texture.GetCharSize(line, c - 1);
    return POINT{p.x + s.cx + texture.GetCharInterval() - (lessMargin ? margin.x : 0), p.y};
  }
  const POINT at = texture.GetPosition();
  if (composition) return at;
  return POINT{at.x, (texture.GetFont().m_Height + texture.GetLineInterval()) * line + at.y - margin.y};
}

void CEditTextTexture::_UpdateCaretPos() {
  _Clamp();
  const POINT p = m_bCompositionShown ? _CharPoint(m_CompositionText, 0, m_CompositionCaret, true, false)
                                      : _CharPoint(m_Text, m_CaretLine, m_CaretColumn, false, false);
  m_CaretX = p.x;
  m_CaretY = p.y;
}

void CEditTextTexture::_UpdateCompositionPos() {
  _Clamp();
  const POINT p = _CharPoint(m_Text, m_CaretLine, m_CaretColumn, false, true);
  const POINT margin = m_Text.GetMargin();
  // The composition starts at the text caret, so it appears where its result will be inserted.
  m_CompositionText.SetPosition(p.x, p.y + margin.y);
  m_CompositionX = p.x;
  m_CompositionY = p.y - margin.y;
}

void CEditTextTexture::_SetComposition(const std::string& text) {
  m_CompositionText.SetString(text);
  m_CompositionText.ShowAll();
  m_Composition = text;
  const POINT margin = m_CompositionText.GetMargin();
  const SIZE size = m_CompositionText.GetSize();
  // The size follows the string, so the back is made anew for each one. If that fails, Draw shows
  // the composition without it.
  m_CompositionBack.Release();
  if (m_CompositionBack.Create(size.cx, size.cy + 2 * margin.y, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    m_CompositionBack.Fill(m_CompositionBackColor);
  else
    m_CompositionBack.Release();
  const POINT at = m_CompositionText.GetPosition();
  m_CompositionX = at.x;
  m_CompositionY = at.y - margin.y;
  _UpdateCompositionPos();
}

void CEditTextTexture::_ClearComposition() {
  m_CompositionBack.Release();
  m_CompositionText.ClearAll();
  m_Composition.clear();
}

// -------------------------------------------------------------- messages

LRESULT CEditTextTexture::OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!m_bEditing) return 0;
  switch (message) {
    case WM_KEYDOWN: {
      if (HIMC context = ImmGetContext(hwnd)) {
        // No case here takes typed characters directly, so text can be typed only through the
        // input method. Each key press opens it again if it was closed.
        if (!ImmGetOpenStatus(context)) ImmSetOpenStatus(context, TRUE);
        ImmReleaseContext(hwnd, context);
      }
      // While a composition shows, the editing keys belong to it, and m_String and its caret must
      // stay as they are.
      if (m_bCompositionShown) return 0;
      switch (LOWORD(wparam)) {
        case VK_BACK: {
          _ResetBlink();
          if (m_CaretColumn == 0) return 1;
          const int from = ByteFromCharIndex(m_String, m_CaretColumn - 1);
          const int to = ByteFromCharIndex(m_String, m_CaretColumn);
          std::string text = m_String;
          // Removes a whole character: with a one-byte and then a two-byte character and the caret
          // at 2, from is 1 and to is 3, so two bytes go. The maximum guards against to being 0
          // for an index past the end.
          text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max(0, to - from)));
          SetText(text);
          _MoveCaret(m_CaretColumn - 1);
          return 1;
        }
        case VK_LEFT:
          _ResetBlink();
          _MoveCaret(m_CaretColumn - 1);
          return 1;
        case VK_RIGHT:
          _ResetBlink();
          _MoveCaret(m_CaretColumn + 1);
          return 1;
        case VK_DELETE: {
          _ResetBlink();
          // At the end of the line there is nothing to delete. Otherwise the column stays and the
          // following text closes up to it.
          if (m_CaretColumn < m_Text.GetLineCharNum(0)) {
            const int from = ByteFromCharIndex(m_String, m_CaretColumn);
            const int to = ByteFromCharIndex(m_String, m_CaretColumn + 1);
            std::string text = m_String;
            text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max(0, to - from)));
            SetText(text);
            _UpdateCaretPos();
          }
          return 1;
        }
        default:
          return 0;
      }
    }
    case WM_IME_STARTCOMPOSITION:
      m_bComposing = true;
      m_bCompositionShown = true;
      m_CompositionCaret = 0;
      _ClearComposition();
      _UpdateCompositionPos();
      return 1;
    case WM_IME_COMPOSITION: {
      HIMC context = ImmGetContext(hwnd);
      if (context == nullptr) return 1;
      // The string is stored before the cursor is read, because the cursor arrives as a byte
      // offset and is converted to a character index by walking m_Composition.
      if (lparam & GCS_COMPSTR) _SetComposition(ReadCompositionString(context, GCS_COMPSTR));
      if (lparam & GCS_CURSORPOS) {
        const LONG cursor = ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0);
        m_CompositionCaret = CharIndexFromByte(m_Composition, cursor);
        _UpdateCaretPos();
      }
      ImmReleaseContext(hwnd, context);
      return 1;
    }
    case WM_IME_ENDCOMPOSITION: {
      m_bComposing = false;
      m_CompositionCaret = 0;
      std::string result;
      if (HIMC context = ImmGetContext(hwnd)) {
        result = ReadCompositionString(context, GCS_RESULTSTR);
        ImmReleaseContext(hwnd, context);
      }
      std::string text = m_String;
      // An empty result, as after a cancelled composition, leaves the text and the caret column
      // unchanged.
      text.insert(static_cast<std::size_t>(ByteFromCharIndex(text, m_CaretColumn)), result);
      // A character that would end beyond the line's bytes is cut with all
      // that follows it.
      const auto limit = static_cast<std::size_t>(std::max(0, m_Text.GetMaxCharNum()));
      // With a limit of 34, adding a two-byte character to 33 single bytes makes 35. The walk
      // stops at 33, since 33 + 2 exceeds 34, and the whole character is dropped instead of half
      // of it.
      if (text.size() > limit) {
        std::size_t at = 0;
        while (at < text.size() && at + static_cast<std::size_t>(CharBytes(text, at)) <= limit)
          at += static_cast<std::size_t>(CharBytes(text, at));
        text.resize(at);
      }
      SetText(text);
      _ClearComposition();
      // Counts the whole result, even the part that was cut; _Clamp then holds the caret to the
      // text that remains.
      _MoveCaret(m_CaretColumn + CharCount(result));
      // The caret goes back into the text at once; the composition itself
      // stops showing at the next update.
      const bool shown = m_bCompositionShown;
      m_bCompositionShown = false;
      // Recomputes the caret position, which is measured in m_Text only while m_bCompositionShown
      // is false.
      _ResetBlink();
      m_bCompositionShown = shown;
      return 1;
    }
    case WM_IME_SETCONTEXT:
      return 1;
    case WM_IME_NOTIFY:
      // The range takes in the notices for opening and closing the status window and for opening,
      // changing and closing the candidate list.
      return wparam >= IMN_CLOSESTATUSWINDOW && wparam <= IMN_OPENCANDIDATE ? 1 : 0;
    default:
      return 0;
  }
}

// ------------------------------------------------------------------ task

void CEditTextTexture::Update() {
  if (m_bCaretOn) {
    // With a period of 30, the caret shows for counts 0 to 30, is hidden from 31 to 60, and at 61
    // shows again as the count restarts.
    if (m_BlinkCounter > 2 * m_BlinkPeriod) {
      m_CaretAlpha = 255;
      m_BlinkCounter = 0;
    } else if (m_BlinkCounter > m_BlinkPeriod) {
      m_CaretAlpha = 0;
    }
    ++m_BlinkCounter;
  }
  m_Text.Update();
  m_CompositionText.Update();
  // WM_IME_ENDCOMPOSITION clears only m_bComposing, so this step ends the display. Until then,
  // editing keys are still held back.
  if (!m_bComposing && m_bCompositionShown) m_bCompositionShown = false;
}

void CEditTextTexture::Draw() {
  m_Text.Draw();
  if (m_bCompositionShown) {
    if (m_CompositionBack.IsCreated())
      m_CompositionBack.Draw(static_cast<float>(m_CompositionX), static_cast<float>(m_CompositionY), 0xFFFFFFFFu);
    m_CompositionText.Draw();
  }
  if (m_bCaretOn && m_CaretAlpha != 0 && m_Caret.IsCreated())
    m_Caret.Draw(static_cast<float>(m_CaretX), static_cast<float>(m_CaretY), 0xFFFFFFFFu);
}

void CEditTextTexture::Restore() {
  m_Text.Restore();
  m_CompositionText.Restore();
  // The caret and the back are plain fills, so their stored colours are enough to rebuild the
  // contents.
  if (m_Caret.IsCreated()) m_Caret.Fill(m_CaretColor);
  if (m_bCompositionShown && m_CompositionBack.IsCreated()) m_CompositionBack.Fill(m_CompositionBackColor);
}

}  // namespace VeskGameSDK4th::GameBase
