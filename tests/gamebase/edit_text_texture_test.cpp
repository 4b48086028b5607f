// The text-entry field on a window with the platform's input method: keys as
// message tables, compositions typed through the platform's text hooks, the
// byte limit, the caret and its blink, and opening and closing the context.
#include "gamebase/edit_text_texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamebase_test_support.h"
#include "platform/imm/imm.h"
#include "platform/win32/input_state.h"

namespace gamebase_test {
namespace {

using VeskGameSDK4th::GameBase::CEditTextTexture;

const std::string kKana = "\x82\xA9\x82\xC8";   // かな
const std::string kKamei = "\x89\xBC\x96\xBC";  // 仮名

class EditTextTextureTest : public GameBaseDeviceTest {
 protected:
  void SetUp() override {
    GameBaseDeviceTest::SetUp();
    field_ = std::make_unique<CEditTextTexture>();
  }
  void TearDown() override {
    field_.reset();
    GameBaseDeviceTest::TearDown();
  }
  std::string Text() const {
    std::string text;
    field_->GetText(text);
    return text;
  }
  LRESULT Key(int vk) { return field_->OnWinMsg(Hwnd(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }

  std::unique_ptr<CEditTextTexture> field_;
};

TEST_F(EditTextTextureTest, KeysEditTheTextAndMoveTheCaretWithinIt) {
  field_->SetText("abc");
  EXPECT_EQ(Key(VK_BACK), 0) << "closed: nothing is handled";
  field_->_OpenIME();
  struct Step {
    UINT message;
    WPARAM wparam;
    LRESULT handled;
    const char* text;
    int column;
  };
  const Step steps[] = {
      {WM_KEYDOWN, VK_BACK, 1, "abc", 0},  // at column 0: handled, no change
      {WM_KEYDOWN, VK_LEFT, 1, "abc", 0},
      {WM_KEYDOWN, VK_RIGHT, 1, "abc", 1},
      {WM_KEYDOWN, VK_RIGHT, 1, "abc", 2},
      {WM_KEYDOWN, VK_RIGHT, 1, "abc", 3},
      {WM_KEYDOWN, VK_RIGHT, 1, "abc", 3},   // clamped at the end
      {WM_KEYDOWN, VK_DELETE, 1, "abc", 3},  // after the last character
      {WM_KEYDOWN, VK_BACK, 1, "ab", 2},
      {WM_KEYDOWN, VK_LEFT, 1, "ab", 1},
      {WM_KEYDOWN, VK_DELETE, 1, "a", 1},
      {WM_KEYDOWN, 'A', 0, "a", 1},
      {WM_CHAR, 'a', 0, "a", 1},
      {WM_IME_SETCONTEXT, 1, 1, "a", 1},
      {WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 1, "a", 1},
      {WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, "a", 1},
      {WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, "a", 1},
      {WM_IME_NOTIFY, 0x0006, 0, "a", 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(field_->OnWinMsg(Hwnd(), s.message, s.wparam, 0), s.handled) << s.message << " " << s.wparam;
    EXPECT_EQ(Text(), s.text) << s.message << " " << s.wparam;
    EXPECT_EQ(field_->GetCaretColumn(), s.column) << s.message << " " << s.wparam;
  }
}

TEST_F(EditTextTextureTest, ACompositionShowsAtTheCaretAndItsResultIsInserted) {
  field_->SetPosition(2, 3);
  field_->_OpenIME();
  platform::PostTextEditing(Hwnd(), "\xE3\x81\x8B\xE3\x81\xAA", 1);  // かな, cursor between
  Pump();
  EXPECT_TRUE(field_->IsComposing());
  EXPECT_TRUE(field_->IsCompositionShown());
  EXPECT_EQ(field_->GetComposition(), kKana);
  EXPECT_EQ(field_->GetCompositionCaret(), 1);
  // The caret stands in the composition, before its second character.
  EXPECT_EQ(field_->GetCaretPos().x, field_->GetCompositionTexture().GetCharPos(0, 1).x);
  // The composition starts at the text's caret (the empty text's origin).
  EXPECT_EQ(field_->GetCompositionTexture().GetPosition().x, 2);
  EXPECT_EQ(Key(VK_LEFT), 0) << "arrows belong to the composition";

  InScene([&] { field_->Draw(); });
  const POINT back = field_->GetCompositionPos();
  int white = 0;
  for (int y = back.y; y < back.y + 4; ++y)
    for (int x = back.x; x < back.x + 40; ++x) white += BackPixel(x, y) == 0xFFFFFFu ? 1 : 0;
  EXPECT_GT(white, 0) << "the light background";

  platform::PostTextInput(Hwnd(), "\xE4\xBB\xAE\xE5\x90\x8D");  // 仮名
  Pump();
  EXPECT_EQ(Text(), kKamei);
  EXPECT_FALSE(field_->IsComposing());
  EXPECT_EQ(field_->GetComposition(), "");
  EXPECT_EQ(field_->GetCaretColumn(), 2);
  const auto& text = field_->GetTextTexture();
  EXPECT_EQ(field_->GetCaretPos().x, text.GetCharPos(0, 1).x + text.GetCharSize(0, 1).cx);
  EXPECT_TRUE(field_->IsCompositionShown()) << "until the next update";
  field_->Update();
  EXPECT_FALSE(field_->IsCompositionShown());

  // The caret blinks: 31 updates shown (one done above), 30 hidden.
  int shown = 1, hidden = 0;
  while (field_->GetCaretAlpha() != 0) {
    field_->Update();
    if (field_->GetCaretAlpha() != 0) ++shown;
  }
  while (field_->GetCaretAlpha() == 0) {
    ++hidden;
    field_->Update();
  }
  EXPECT_EQ(shown, 31);
  EXPECT_EQ(hidden, 30);
}

TEST_F(EditTextTextureTest, AResultBeyondTheLineBytesIsCutAtACharacter) {
  field_->SetText(std::string(33, 'a'));
  field_->_OpenIME();
  for (int i = 0; i < 40; ++i) Key(VK_RIGHT);
  EXPECT_EQ(field_->GetCaretColumn(), 33);
  platform::PostTextInput(Hwnd(), "\xE4\xBB\xAE");  // 仮: two bytes do not fit
  Pump();
  EXPECT_EQ(Text(), std::string(33, 'a'));
  EXPECT_EQ(field_->GetCaretColumn(), 33);
  // Plain typing reaches the field as well (once the update has put the
  // caret back into the text).
  field_->Update();
  Key(VK_BACK);
  platform::PostTextInput(Hwnd(), "z");
  Pump();
  EXPECT_EQ(Text(), std::string(32, 'a') + "z");
}

TEST_F(EditTextTextureTest, ClosingTakesTheContextAwayAndReopeningGivesItBack) {
  EXPECT_EQ(ImmGetContext(Hwnd()), nullptr) << "no context outside text entry";
  field_->SetText("ab");
  field_->_OpenIME();
  HIMC context = ImmGetContext(Hwnd());
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(ImmGetOpenStatus(context));
  EXPECT_TRUE(field_->HasCaretTexture());
  Key(VK_RIGHT);
  field_->_CloseIME();
  EXPECT_EQ(ImmGetContext(Hwnd()), nullptr);
  EXPECT_FALSE(ImmGetOpenStatus(context));
  EXPECT_EQ(window_.GetIME()->GetDetachedContext(), context);
  EXPECT_EQ(Key(VK_BACK), 0);
  platform::PostTextInput(Hwnd(), "x");
  Pump();
  EXPECT_EQ(Text(), "ab");

  field_->_OpenIME();
  EXPECT_EQ(ImmGetContext(Hwnd()), context);
  EXPECT_EQ(field_->GetCaretColumn(), 0);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditTextTextureTest, TheCaretIsDrawnInItsColourAndWidth) {
  field_->SetPosition(10, 10);
  field_->_OpenIME();
  struct Case {
    DWORD color;
    int width;      // asked for
    int drawnWidth;
  };
  // The caret exists here, so each change shows at once; a width below 1 is ignored.
  const Case cases[] = {{0xFFFFFFFFu, 2, 2}, {0xFFFF0000u, 6, 6}, {0xFF00FF00u, 0, 6}, {0xFFFFFFFFu, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    field_->SetCaretColor(c.color);
    field_->SetCaretWidth(c.width);
    EXPECT_EQ(field_->GetCaretWidth(), c.drawnWidth);
    ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
    InScene([&] { field_->Draw(); });
    const POINT caret = field_->GetCaretPos();
    const int y = caret.y + 5;
    for (int x = caret.x; x < caret.x + c.drawnWidth; ++x) EXPECT_EQ(BackPixel(x, y), c.color & 0xFFFFFFu) << x;
    EXPECT_EQ(BackPixel(caret.x + c.drawnWidth, y), 0u);
  }
  // Set while closed, they apply at the next opening.
  field_->_CloseIME();
  field_->SetCaretWidth(3);
  field_->SetCaretColor(0xFF0000FFu);
  field_->_OpenIME();
  ASSERT_TRUE(Device()->ClearTarget(0xFF000000));
  InScene([&] { field_->Draw(); });
  const POINT caret = field_->GetCaretPos();
  EXPECT_EQ(BackPixel(caret.x + 2, caret.y + 5), 0x0000FFu);
  EXPECT_EQ(BackPixel(caret.x + 3, caret.y + 5), 0u);
}

TEST(EditTextCharacters, ByteAndCharacterIndicesFollowShiftJisPairs) {
  const std::string text = "a" + kKana + "b";  // bytes: a=0, か=1, な=3, b=5, end=6
  const int bytes[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 6}, {5, 0}, {-1, 0}};
  for (const auto& c : bytes) EXPECT_EQ(CEditTextTexture::ByteFromCharIndex(text, c[0]), c[1]) << c[0];
  const int chars[][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {5, 3}, {6, 4}, {7, 0}};
  for (const auto& c : chars) EXPECT_EQ(CEditTextTexture::CharIndexFromByte(text, c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace gamebase_test
