// The input method on SDL text events: the messages a composition and its
// commit post, the Shift-JIS strings and cursor read while each message is
// handled, plain typing, cancelling, and a window without a context.
#include "platform/imm/imm.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

// A message and what the input method answered while it was handled.
struct Seen {
  UINT message;
  LPARAM flags;
  std::string composition;
  LONG cursor;
  std::string result;
};

std::vector<Seen>* g_seen = nullptr;

std::string Read(HIMC context, DWORD index) {
  const LONG size = ImmGetCompositionStringA(context, index, nullptr, 0);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  const LONG copied = ImmGetCompositionStringA(context, index, text.data(), static_cast<DWORD>(size));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

LRESULT ImeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen && message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION) {
    HIMC context = ImmGetContext(hwnd);
    g_seen->push_back(Seen{message, message == WM_IME_COMPOSITION ? lparam : 0, Read(context, GCS_COMPSTR),
                           ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0),
                           Read(context, GCS_RESULTSTR)});
    ImmReleaseContext(hwnd, context);
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

const std::string kKa = "\x82\xA9";              // か
const std::string kKana = "\x82\xA9\x82\xC8";    // かな
const std::string kKamei = "\x89\xBC\x96\xBC";   // 仮名
constexpr LPARAM kComp = GCS_COMPSTR | GCS_CURSORPOS;

class ImmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ImeProc;
    wc.lpszClassName = "ImmTest";
    RegisterClassExA(&wc);  // may already exist from an earlier test
    hwnd_ = CreateWindowExA(0, "ImmTest", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    SetFocus(hwnd_);
    // Associating the context (again) switches SDL text input on, whatever
    // an earlier window did.
    ImmAssociateContext(hwnd_, ImmGetContext(hwnd_));
    platform::PumpThreadMessages();
    seen_.clear();
  }
  void TearDown() override {
    ImmNotifyIME(ImmGetContext(hwnd_), NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    DestroyWindow(hwnd_);
    platform::PumpThreadMessages();
    g_seen = nullptr;
  }
  Uint32 SdlId() const { return SDL_GetWindowID(platform::GetSdlWindow(hwnd_)); }
  void PushEditing(const char* utf8, int start) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = SdlId();
    SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
    e.edit.start = start;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushEditingExt(const char* utf8, int start) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = SdlId();
    e.editExt.text = SDL_strdup(utf8);
    e.editExt.start = start;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushInput(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SdlId();
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  HWND hwnd_ = nullptr;
  std::vector<Seen> seen_;
};

void ExpectSeen(const std::vector<Seen>& seen, const std::vector<Seen>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].message, expected[i].message) << i;
    EXPECT_EQ(seen[i].flags, expected[i].flags) << i;
    EXPECT_EQ(seen[i].composition, expected[i].composition) << i;
    EXPECT_EQ(seen[i].cursor, expected[i].cursor) << i;
    EXPECT_EQ(seen[i].result, expected[i].result) << i;
  }
}

TEST_F(ImmTest, ACompositionAndItsCommitArriveInOrderWithTheirStrings) {
  // All events are converted before the first message is handled: each
  // message still reads the strings of its own moment.
  PushEditing("\xE3\x81\x8B", 1);                // か, cursor after it
  PushEditingExt("\xE3\x81\x8B\xE3\x81\xAA", 1);  // かな, cursor between
  PushInput("\xE4\xBB\xAE\xE5\x90\x8D");          // 仮名
  PushEditing("", 0);  // the input method's own empty text after a commit
  platform::PumpThreadMessages();
  ExpectSeen(seen_, {
                        {WM_IME_STARTCOMPOSITION, 0, "", 0, ""},
                        {WM_IME_COMPOSITION, kComp, kKa, 2, ""},
                        {WM_IME_COMPOSITION, kComp, kKana, 2, ""},
                        {WM_IME_COMPOSITION, GCS_RESULTSTR, "", 0, kKamei},
                        {WM_IME_ENDCOMPOSITION, 0, "", 0, kKamei},
                    });
  // The result stays until the next composition starts.
  EXPECT_EQ(Read(ImmGetContext(hwnd_), GCS_RESULTSTR), kKamei);
}

TEST_F(ImmTest, PlainTypingIsACompositionOfItsResultAndEmptyTextCancels) {
  platform::PostTextInput(hwnd_, "abc");
  platform::PumpThreadMessages();
  ExpectSeen(seen_, {
                        {WM_IME_STARTCOMPOSITION, 0, "", 0, ""},
                        {WM_IME_COMPOSITION, GCS_RESULTSTR, "", 0, "abc"},
                        {WM_IME_ENDCOMPOSITION, 0, "", 0, "abc"},
                    });
  seen_.clear();
  // An editing text emptied while composing ends with an empty result.
  platform::PostTextEditing(hwnd_, "\xE3\x81\x8B", 1);
  platform::PostTextEditing(hwnd_, "", 0);
  platform::PumpThreadMessages();
  ExpectSeen(seen_, {
                        {WM_IME_STARTCOMPOSITION, 0, "", 0, ""},
                        {WM_IME_COMPOSITION, kComp, kKa, 2, ""},
                        {WM_IME_ENDCOMPOSITION, 0, "", 0, ""},
                    });
}

TEST_F(ImmTest, CancelForgetsTheCompositionWithoutMessages) {
  HIMC context = ImmGetContext(hwnd_);
  platform::PostTextEditing(hwnd_, "\xE3\x81\x8B\xE3\x81\xAA", 2);
  ASSERT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  platform::PumpThreadMessages();
  // The messages posted before still come, but read the cancelled state.
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].composition, "");
  seen_.clear();
  platform::PostTextEditing(hwnd_, "", 0);
  platform::PumpThreadMessages();
  EXPECT_TRUE(seen_.empty());
}

TEST_F(ImmTest, SizeQueriesAndShortBuffersNeverSplitACharacter) {
  HIMC context = ImmGetContext(hwnd_);
  ASSERT_NE(context, nullptr);
  platform::PostTextEditing(hwnd_, "\xE3\x81\x8B\xE3\x81\xAA", 2);
  platform::PumpThreadMessages();
  char buffer[8];
  EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, nullptr, 0), 4);
  EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, buffer, 0), 4);
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, buffer, 3), 2);
  EXPECT_EQ(std::string(buffer, 3), kKa + "x");
  EXPECT_EQ(ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0), 4);
  EXPECT_EQ(ImmGetCompositionStringA(nullptr, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
  EXPECT_EQ(ImmGetCompositionStringA(context, 0x1234, nullptr, 0), IMM_ERROR_GENERAL);

  // Open status and the composition window are kept on the context.
  EXPECT_TRUE(ImmSetOpenStatus(context, TRUE));
  EXPECT_TRUE(ImmGetOpenStatus(context));
  COMPOSITIONFORM form{CFS_FORCE_POSITION, {7, 9}, {}};
  EXPECT_TRUE(ImmSetCompositionWindow(context, &form));
  COMPOSITIONFORM back{};
  EXPECT_TRUE(ImmGetCompositionWindow(context, &back));
  EXPECT_EQ(back.dwStyle, CFS_FORCE_POSITION);
  EXPECT_EQ(back.ptCurrentPos.y, 9);
  EXPECT_TRUE(ImmSetOpenStatus(context, FALSE));
  EXPECT_FALSE(ImmGetOpenStatus(context));
}

TEST_F(ImmTest, AWindowWithoutAContextGetsNoText) {
  HIMC context = ImmAssociateContext(hwnd_, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmGetContext(hwnd_), nullptr);
  platform::PostTextInput(hwnd_, "abc");
  platform::PumpThreadMessages();
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(ImmAssociateContext(hwnd_, context), nullptr);
  EXPECT_EQ(ImmGetContext(hwnd_), context);
}

}  // namespace
