#include "platform/win32/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/win32/shift_jis.h"
#include "platform/win32/window.h"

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

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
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
  std::vector<SDL_MessageBoxButtonData> buttons;
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "キャンセル"}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "はい"},
                 {0, IDNO, "いいえ"},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "キャンセル"}};
      break;
    case MB_YESNO:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "はい"},
                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "いいえ"}};
      break;
    default:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"}};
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
  data.window = owner ? platform::GetSdlWindow(owner) : nullptr;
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
  if (rc != 0) answer = -1;
  if (answer <= 0) {
    // No display: say what would have been asked, and answer nothing.
    std::fprintf(stderr, "[%s] %s\n", utf_caption.c_str(), utf_text.c_str());
    return 0;
  }
  return answer;
}
