#include "platform/win32/message_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/shift_jis.h"
#include "platform/win32/utf8.h"
#include "platform/win32/session.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

std::mutex& HandlerMutex() {
  static auto* m = new std::mutex();
  return *m;
}
MessageBoxHandler& Handler() {
  static auto* h = new MessageBoxHandler();
  return *h;
}

// The size SDL's X11 box takes for a text, near enough: its font is about
// 8 pixels a column and 18 a line (a full-width character is two columns),
// with room for the buttons below.
SIZE EstimatedBoxSize(const std::string& utf8) {
  int lines = 1, columns = 0, widest = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      ++lines;
      columns = 0;
      continue;
    }
    if (IsUtf8Continuation(c)) continue;
    columns += c >= 0xE0 ? 2 : 1;
    widest = std::max(widest, columns);
  }
  return SIZE{std::max(208, widest * 8 + 48), 100 + 18 * lines};
}

// SDL puts its X11 box at the parent's position plus half the difference of
// the sizes, and then converts that from the parent's coordinates to the
// screen's, which counts the parent's position twice: with the game window as
// parent the box drifts right and down by the window's own offset, off a
// small desktop. A hidden stand-in parent, 2 x 3 pixels where that rule lands
// the box where it belongs, is handed to SDL instead; SDL still centres the
// real box on it, so an estimated box size only shifts the height a little.
SDL_Window* MakePlacementParent(HWND owner, const std::string& utf_text) {
  if (owner == nullptr || !detail::IsVideoThread() || DisplayServerGone()) return nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return nullptr;
  SDL_Window* sdl = GetSdlWindow(owner);
  if (sdl == nullptr) return nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &w, &h);
  SDL_Rect usable{};
  int display = SDL_GetWindowDisplayIndex(sdl);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return nullptr;
  const SIZE box = EstimatedBoxSize(utf_text);
  const RECT place = PlaceMessageBox(RECT{x, y, x + w, y + h},
                                     RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h}, box);
  constexpr int kWidth = 2, kHeight = 3;
  // box.left = 2 * px + (kWidth - box.cx) / 2, and likewise with a third for y.
  const int px = (place.left - (kWidth - box.cx) / 2) / 2;
  const int py = (place.top - (kHeight - box.cy) / 3) / 2;
  return SDL_CreateWindow("", px, py, kWidth, kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
}

}  // namespace

RECT PlaceMessageBox(const RECT& owner_client, const RECT& desktop, SIZE box) {
  const LONG cx = (owner_client.left + owner_client.right) / 2;
  const LONG cy = (owner_client.top + owner_client.bottom) / 2;
  LONG left = cx - box.cx / 2, top = cy - box.cy / 2;
  // Right and bottom edges first, so that a box larger than the desktop
  // keeps its top-left corner (and its title) on it.
  left = std::min(left, desktop.right - box.cx);
  top = std::min(top, desktop.bottom - box.cy);
  left = std::max(left, desktop.left);
  top = std::max(top, desktop.top);
  return RECT{left, top, left + box.cx, top + box.cy};
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

std::vector<std::string> MessageBoxButtonLabels(UINT type, const std::string& text) {
  // A text of plain ASCII is an English question: its answers are English.
  const bool japanese = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const std::string yes = japanese ? "\u306f\u3044" : "Yes";
  const std::string no = japanese ? "\u3044\u3044\u3048" : "No";
  const std::string cancel = japanese ? "\u30ad\u30e3\u30f3\u30bb\u30eb" : "Cancel";
  switch (type & 0x0F) {
    case MB_OKCANCEL: return {"OK", cancel};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    default: return {"OK"};
  }
}

}  // namespace platform

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  platform::MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type};
  platform::MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(platform::HandlerMutex());
    handler = platform::Handler();
  }
  if (handler) return handler(call);

  std::string utf_text = platform::ShiftJisToUtf8(call.text);
  std::string utf_caption = platform::ShiftJisToUtf8(call.caption);
  // The labels live as long as the box.
  const std::vector<std::string> labels = platform::MessageBoxButtonLabels(type, call.text);
  std::vector<SDL_MessageBoxButtonData> buttons;
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, labels[0].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, labels[1].c_str()}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, labels[0].c_str()},
                 {0, IDNO, labels[1].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, labels[2].c_str()}};
      break;
    case MB_YESNO:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, labels[0].c_str()},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, labels[1].c_str()}};
      break;
    default:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                  labels[0].c_str()}};
      break;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & 0xF0) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  SDL_MessageBoxData data{};
  data.flags = flags;
  SDL_Window* stand_in = platform::MakePlacementParent(owner, utf_text);
  data.window = stand_in != nullptr ? stand_in : (owner ? platform::GetSdlWindow(owner) : nullptr);
  data.title = utf_caption.c_str();
  data.message = utf_text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int answer = -1;
  int rc = SDL_ShowMessageBox(&data, &answer);
  if (rc != 0 && data.window) {
    // A box tied to a window of another thread can fail; try on its own.
    data.window = nullptr;
    rc = SDL_ShowMessageBox(&data, &answer);
  }
  if (stand_in != nullptr) SDL_DestroyWindow(stand_in);
  if (rc != 0) answer = -1;
  if (answer <= 0) {
    // No display: say what would have been asked, and answer nothing.
    std::fprintf(stderr, "[%s] %s\n", utf_caption.c_str(), utf_text.c_str());
    return 0;
  }
  return answer;
}
