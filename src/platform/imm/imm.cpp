/*
 * Turns SDL text events into WM_IME_* messages and keeps the strings that go with them. Editing
 * and Input convert the text to Shift-JIS and call PostIme, which files a Composition under a
 * fresh id and posts the message carrying that id. ApplyImeState later makes the filed state the
 * context's current one, and ImmGetCompositionStringA reads it from there, so a reader sees the
 * state belonging to the message taken last and not the newest one typed. ImmMutex guards the
 * contexts, the pending states and the id counter; the window backend's Mutex guards the window
 * lookup.
 */
#include "platform/imm/imm.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/imm/imm_internal.h"
#include "platform/win32/shift_jis.h"
#include "platform/win32/utf8.h"
#include "platform/win32/window_internal.h"

namespace platform::detail {
namespace {

// What ImmGetCompositionStringA reads.
struct Composition {
  std::string text;  // Shift-JIS
  LONG cursor = 0;   // byte offset into text
  std::string result;
};

// One input context, created with these defaults the first time its handle is used as a key.
// `composing` runs ahead of `current`: it changes when an event is converted, `current` only when
// the message is taken from the queue.
struct Context {
  bool open = false;
  COMPOSITIONFORM form{};
  Composition current;
  // The converter's side: a composition has been announced and not ended.
  bool composing = false;
  // Counts cancellations; states posted before one are not applied.
  unsigned generation = 0;
};

// A state waiting for its message, with the context's generation at the time of posting.
struct PendingState {
  HIMC context;
  unsigned generation;
  Composition state;
};

// A message that never reaches the front of its queue (its window went
// away) leaves its state behind; beyond this many the oldest are dropped.
constexpr std::size_t kMaxPending = 4096;

std::mutex& ImmMutex() {
  // Allocated once and never freed, so it remains usable while static objects are being destroyed.
  // The two maps below do the same.
  static auto* m = new std::mutex();
  return *m;
}
std::map<HIMC, Context>& Contexts() {
  static auto* v = new std::map<HIMC, Context>();
  return *v;
}
std::map<int, PendingState>& Pending() {
  static auto* v = new std::map<int, PendingState>();
  return *v;
}
int g_NextId = kFirstImeStateId;

HIMC ContextOfWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  WindowState* w = Find(hwnd);
  return w ? w->ime_context : nullptr;
}

// Files the state before posting, so the id can already be looked up when the message is taken.
// The first lock is released before the window lock is acquired, so the two are not nested here.
void PostIme(HWND hwnd, HIMC context, UINT message, LPARAM lparam, Composition state) {
  int id;
  {
    std::lock_guard<std::mutex> lock(ImmMutex());
    id = g_NextId;
    // Wraps back to the first state id instead of overflowing, which also keeps ids out of the
    // range of virtual keys.
    g_NextId = g_NextId == 0x7FFFFFFF ? kFirstImeStateId : g_NextId + 1;
    auto& pending = Pending();
    if (pending.size() >= kMaxPending) pending.erase(pending.begin());
    // The generation is copied now; a cancellation before delivery raises the context's counter,
    // and the mismatch tells ApplyImeState to discard this state.
    pending[id] = PendingState{context, Contexts()[context].generation, std::move(state)};
  }
  std::lock_guard<std::mutex> lock(Mutex());
  if (WindowState* w = Find(hwnd)) PostLocked(w->owner, hwnd, message, 0, lparam, true, id);
}

// A lone lead byte at the end (a cut conversion) is dropped.
std::string WholeCharacters(std::string sjis) {
  // Walks from the start because a byte's role depends on the one before it. The bytes 82 A0 82
  // advance to 2, then the last lead byte would need a fourth byte, so the text is cut to two.
  std::size_t i = 0;
  while (i < sjis.size()) {
    const std::size_t step = IsShiftJisLead(static_cast<unsigned char>(sjis[i])) ? 2 : 1;
    if (i + step > sjis.size()) break;
    i += step;
  }
  sjis.resize(i);
  return sjis;
}

// The bytes of the first `chars` code points of a UTF-8 text.
std::size_t Utf8Prefix(const std::string& utf8, int chars) {
  std::size_t i = 0;
  for (int n = 0; n < chars && i < utf8.size(); ++n) i = NextUtf8Char(utf8, i);
  return i;
}

// Handles a change of the unfinished text. The first non-empty text announces a start before its
// composition message, later ones send the composition message alone, and an empty text ends the
// composition.
void Editing(HWND hwnd, const std::string& utf8, int cursorChars) {
  const HIMC context = ContextOfWindow(hwnd);
  if (context == nullptr) return;
  const std::string sjis = WholeCharacters(Utf8ToShiftJis(utf8));
  Composition state;
  state.text = sjis;
  if (cursorChars > 0) {
    // SDL counts the cursor in characters while the reader expects Shift-JIS bytes, so the text
    // before the cursor is converted and measured. With two kana and cursor 1, the prefix is three
    // UTF-8 bytes and two Shift-JIS bytes, giving cursor 2.
    const std::string before = WholeCharacters(Utf8ToShiftJis(utf8.substr(0, Utf8Prefix(utf8, cursorChars))));
    state.cursor = static_cast<LONG>(std::min(before.size(), sjis.size()));
  }
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(ImmMutex());
    Context& c = Contexts()[context];
    if (sjis.empty()) {
      // Clearing a text that was never announced sends nothing, so no end message goes out without
      // its start.
      if (!c.composing) return;
      c.composing = false;
    } else if (!c.composing) {
      c.composing = true;
      start = true;
    }
  }
  // Posting waits until the block above has released ImmMutex, because PostIme locks it again and
  // std::mutex is not recursive.
  if (sjis.empty()) {
    PostIme(hwnd, context, WM_IME_ENDCOMPOSITION, 0, Composition{});
    return;
  }
  if (start) PostIme(hwnd, context, WM_IME_STARTCOMPOSITION, 0, Composition{});
  PostIme(hwnd, context, WM_IME_COMPOSITION, GCS_COMPSTR | GCS_CURSORPOS, std::move(state));
}

// Handles committed text. A start message is added only when no composition was announced, so the
// window gets start, result and end in both cases.
void Input(HWND hwnd, const std::string& utf8) {
  const HIMC context = ContextOfWindow(hwnd);
  if (context == nullptr) return;
  const std::string sjis = WholeCharacters(Utf8ToShiftJis(utf8));
  if (sjis.empty()) return;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(ImmMutex());
    Context& c = Contexts()[context];
    start = !c.composing;
    c.composing = false;
  }
  Composition result;
  result.result = sjis;
  if (start) PostIme(hwnd, context, WM_IME_STARTCOMPOSITION, 0, Composition{});
  PostIme(hwnd, context, WM_IME_COMPOSITION, GCS_RESULTSTR, result);
  // The end message carries the result as well; an empty state here would wipe the result as soon
  // as the end was taken from the queue.
  PostIme(hwnd, context, WM_IME_ENDCOMPOSITION, 0, result);
}

HWND TextTarget(Uint32 windowId) {
  HWND hwnd = FindWindowBySdlId(windowId);
  // An event whose SDL id matches no window goes to the window with the focus.
  return hwnd ? hwnd : GetFocus();
}

}  // namespace

void OnSdlTextEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_TEXTEDITING:
      if (HWND hwnd = TextTarget(event.edit.windowID)) Editing(hwnd, event.edit.text, event.edit.start);
      break;
    case SDL_TEXTEDITING_EXT:
      if (HWND hwnd = TextTarget(event.editExt.windowID))
        Editing(hwnd, event.editExt.text ? event.editExt.text : "", event.editExt.start);
      // Outside the `if`, so the text is released even when no window takes it.
      SDL_free(event.editExt.text);
      break;
    case SDL_TEXTINPUT:
      if (HWND hwnd = TextTarget(event.text.windowID)) Input(hwnd, event.text.text);
      break;
    default:
      break;
  }
}

// Each state is used once: it is erased whether it was applied or was outdated. An id that is no
// longer pending leaves the context as it is.
void ApplyImeState(int id) {
  std::lock_guard<std::mutex> lock(ImmMutex());
  auto& pending = Pending();
  const auto it = pending.find(id);
  if (it == pending.end()) return;
  Context& c = Contexts()[it->second.context];
  if (it->second.generation == c.generation) c.current = std::move(it->second.state);
  pending.erase(it);
}

}  // namespace platform::detail

using namespace platform::detail;

HIMC ImmGetContext(HWND hwnd) { return ContextOfWindow(hwnd); }

BOOL ImmReleaseContext(HWND hwnd, HIMC context) { return hwnd != nullptr && context != nullptr ? TRUE : FALSE; }

// Clears the text and cursor at once and raises the generation, so messages still in the queue
// can't bring the cancelled text back. The last result is kept. Any other action or index is
// refused.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD /*value*/) {
  if (context == nullptr || action != NI_COMPOSITIONSTR || index != CPS_CANCEL) return FALSE;
  {
    std::lock_guard<std::mutex> lock(ImmMutex());
    Context& c = Contexts()[context];
    c.composing = false;
    c.current.text.clear();
    c.current.cursor = 0;
    ++c.generation;
  }
  // The desktop's input method forgets its own composition too.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ClearComposition();
  return TRUE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  if (context == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(ImmMutex());
  Contexts()[context].open = open != FALSE;
  return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context) {
  if (context == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(ImmMutex());
  // Uses find so that a query doesn't create an entry; an unknown context counts as closed.
  const auto it = Contexts().find(context);
  return it != Contexts().end() && it->second.open ? TRUE : FALSE;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
  if (context == nullptr || form == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(ImmMutex());
  Contexts()[context].form = *form;
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form) {
  if (context == nullptr || form == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(ImmMutex());
  *form = Contexts()[context].form;
  return TRUE;
}

LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD length) {
  if (context == nullptr) return IMM_ERROR_GENERAL;
  std::lock_guard<std::mutex> lock(ImmMutex());
  const Composition& c = Contexts()[context].current;
  const std::string* text;
  switch (index) {
    // The cursor is the return value itself; buffer and length are not looked at.
    case GCS_CURSORPOS: return c.cursor;
    case GCS_COMPSTR: text = &c.text; break;
    case GCS_RESULTSTR: text = &c.result; break;
    default: return IMM_ERROR_GENERAL;
  }
  const auto size = static_cast<LONG>(text->size());
  if (buffer == nullptr || length == 0) return size;
  // A buffer too small takes the whole characters that fit.
  std::size_t n = 0;
  while (n < text->size()) {
    const std::size_t step = platform::IsShiftJisLead(static_cast<unsigned char>((*text)[n])) ? 2 : 1;
    // Stops before a character that would not fit: two double-byte characters with length 3 copy
    // two bytes. No terminating zero is added, so the caller must use the returned count.
    if (n + step > length) break;
    n += step;
  }
  std::memcpy(buffer, text->data(), n);
  return static_cast<LONG>(n);
}

namespace platform {

void PostTextEditing(HWND hwnd, const std::string& utf8, int cursor) { detail::Editing(hwnd, utf8, cursor); }

void PostTextInput(HWND hwnd, const std::string& utf8) { detail::Input(hwnd, utf8); }

}  // namespace platform
