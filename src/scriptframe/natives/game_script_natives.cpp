// The script task's own natives: script control, the message box, keys and
// mouse, random numbers, sine and cosine, and counters.
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/debug_trace.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/random.h"
#include "base/sin_table.h"
#include "base/string_util.h"
#include "base/virtual_key.h"
#include "base/app_manager.h"
#include "platform/win32/input_state.h"
#include "platform/win32/message_box.h"
#include "platform/win32/shift_jis.h"
#include "scriptframe/game_script.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

// One row of a name table. Both key tables share this shape, so one search serves both, and name
// points at a string literal that outlives every lookup.
struct KeyName {
  int code;
  const char* name;
};

// Makes the row {VK_x, "VK_x"} of a platform key name.
#define KEY_ROW(name) \
  { name, #name }
// The platform's virtual-key codes by name, searched from the first row.
constexpr KeyName kKeyNames[] = {
    KEY_ROW(VK_LBUTTON), KEY_ROW(VK_RBUTTON), KEY_ROW(VK_CANCEL), KEY_ROW(VK_MBUTTON),
    KEY_ROW(VK_BACK), KEY_ROW(VK_TAB), KEY_ROW(VK_CLEAR), KEY_ROW(VK_RETURN),
    KEY_ROW(VK_SHIFT), KEY_ROW(VK_CONTROL), KEY_ROW(VK_MENU), KEY_ROW(VK_PAUSE),
    KEY_ROW(VK_CAPITAL), KEY_ROW(VK_KANA), KEY_ROW(VK_JUNJA), KEY_ROW(VK_FINAL),
    KEY_ROW(VK_KANJI), KEY_ROW(VK_ESCAPE), KEY_ROW(VK_CONVERT), KEY_ROW(VK_NONCONVERT),
    KEY_ROW(VK_ACCEPT), KEY_ROW(VK_MODECHANGE), KEY_ROW(VK_SPACE), KEY_ROW(VK_PRIOR),
    KEY_ROW(VK_NEXT), KEY_ROW(VK_END), KEY_ROW(VK_HOME), KEY_ROW(VK_LEFT),
    KEY_ROW(VK_UP), KEY_ROW(VK_RIGHT), KEY_ROW(VK_DOWN), KEY_ROW(VK_SELECT),
    KEY_ROW(VK_PRINT), KEY_ROW(VK_EXECUTE), KEY_ROW(VK_SNAPSHOT), KEY_ROW(VK_INSERT),
    KEY_ROW(VK_DELETE), KEY_ROW(VK_HELP), KEY_ROW(VK_0), KEY_ROW(VK_1),
    KEY_ROW(VK_2), KEY_ROW(VK_3), KEY_ROW(VK_4), KEY_ROW(VK_5),
    KEY_ROW(VK_6), KEY_ROW(VK_7), KEY_ROW(VK_8), KEY_ROW(VK_9),
    KEY_ROW(VK_A), KEY_ROW(VK_B), KEY_ROW(VK_C), KEY_ROW(VK_D),
    KEY_ROW(VK_E), KEY_ROW(VK_F), KEY_ROW(VK_G), KEY_ROW(VK_H),
    KEY_ROW(VK_I), KEY_ROW(VK_J), KEY_ROW(VK_K), KEY_ROW(VK_L),
    KEY_ROW(VK_M), KEY_ROW(VK_N), KEY_ROW(VK_O), KEY_ROW(VK_P),
    KEY_ROW(VK_Q), KEY_ROW(VK_R), KEY_ROW(VK_S), KEY_ROW(VK_T),
    KEY_ROW(VK_U), KEY_ROW(VK_V), KEY_ROW(VK_W), KEY_ROW(VK_X),
    KEY_ROW(VK_Y), KEY_ROW(VK_Z), KEY_ROW(VK_LWIN), KEY_ROW(VK_RWIN),
    KEY_ROW(VK_APPS), KEY_ROW(VK_SLEEP), KEY_ROW(VK_NUMPAD0), KEY_ROW(VK_NUMPAD1),
    KEY_ROW(VK_NUMPAD2), KEY_ROW(VK_NUMPAD3), KEY_ROW(VK_NUMPAD4), KEY_ROW(VK_NUMPAD5),
    KEY_ROW(VK_NUMPAD6), KEY_ROW(VK_NUMPAD7), KEY_ROW(VK_NUMPAD8), KEY_ROW(VK_NUMPAD9),
    KEY_ROW(VK_MULTIPLY), KEY_ROW(VK_ADD), KEY_ROW(VK_SEPARATOR), KEY_ROW(VK_SUBTRACT),
    KEY_ROW(VK_DECIMAL), KEY_ROW(VK_DIVIDE), KEY_ROW(VK_F1), KEY_ROW(VK_F2),
    KEY_ROW(VK_F3), KEY_ROW(VK_F4), KEY_ROW(VK_F5), KEY_ROW(VK_F6),
    KEY_ROW(VK_F7), KEY_ROW(VK_F8), KEY_ROW(VK_F9), KEY_ROW(VK_F10),
    KEY_ROW(VK_F11), KEY_ROW(VK_F12), KEY_ROW(VK_F13), KEY_ROW(VK_F14),
    KEY_ROW(VK_F15), KEY_ROW(VK_F16), KEY_ROW(VK_F17), KEY_ROW(VK_F18),
    KEY_ROW(VK_F19), KEY_ROW(VK_F20), KEY_ROW(VK_F21), KEY_ROW(VK_F22),
    KEY_ROW(VK_F23), KEY_ROW(VK_F24), KEY_ROW(VK_NUMLOCK), KEY_ROW(VK_SCROLL),
    KEY_ROW(VK_LSHIFT), KEY_ROW(VK_RSHIFT), KEY_ROW(VK_LCONTROL), KEY_ROW(VK_RCONTROL),
    KEY_ROW(VK_LMENU), KEY_ROW(VK_RMENU), KEY_ROW(VK_OEM_1), KEY_ROW(VK_OEM_PLUS),
    KEY_ROW(VK_OEM_COMMA), KEY_ROW(VK_OEM_MINUS), KEY_ROW(VK_OEM_PERIOD), KEY_ROW(VK_OEM_2),
    KEY_ROW(VK_OEM_3), KEY_ROW(VK_OEM_4), KEY_ROW(VK_OEM_5), KEY_ROW(VK_OEM_6),
    KEY_ROW(VK_OEM_7), KEY_ROW(VK_OEM_8), KEY_ROW(VK_OEM_AX), KEY_ROW(VK_OEM_102),
    KEY_ROW(VK_ICO_HELP), KEY_ROW(VK_ICO_00), KEY_ROW(VK_PROCESSKEY), KEY_ROW(VK_ICO_CLEAR),
    KEY_ROW(VK_OEM_RESET), KEY_ROW(VK_OEM_JUMP), KEY_ROW(VK_OEM_PA1), KEY_ROW(VK_OEM_PA2),
    KEY_ROW(VK_OEM_PA3), KEY_ROW(VK_OEM_WSCTRL), KEY_ROW(VK_OEM_CUSEL), KEY_ROW(VK_OEM_ATTN),
    KEY_ROW(VK_OEM_FINISH), KEY_ROW(VK_OEM_COPY), KEY_ROW(VK_OEM_AUTO), KEY_ROW(VK_OEM_ENLW),
    KEY_ROW(VK_OEM_BACKTAB), KEY_ROW(VK_ATTN), KEY_ROW(VK_CRSEL), KEY_ROW(VK_EXSEL),
    KEY_ROW(VK_EREOF), KEY_ROW(VK_PLAY), KEY_ROW(VK_ZOOM), KEY_ROW(VK_NONAME),
    KEY_ROW(VK_PA1), KEY_ROW(VK_OEM_CLEAR),
};
#undef KEY_ROW
// The row count is pinned, so a row dropped or doubled by accident stops the build. Whoever adds a
// key has to raise this number with it.
static_assert(std::size(kKeyNames) == 166);

// The game's own keys by name. CheckGameKeyName spells these names out in its message, so a row
// added here belongs there too.
constexpr KeyName kGameKeys[] = {
    {Base::kKeyDecide, "GK_OK"},   {Base::kKeyCancel, "GK_NO"},         {Base::kKeySkip, "GK_SKIP"},
    {Base::kKeyPageUp, "GK_PAGEUP"}, {Base::kKeyPageDown, "GK_PAGEDOWN"},
};

// Compares whole names from the first row on, case included, so "vk_a" does not find VK_A. A null
// result tells a missing name apart from a row whose code happens to be 0; a found row lies in the
// static table and stays valid.
template <std::size_t N>
const KeyName* FindRow(const KeyName (&table)[N], const std::string& name) {
  for (const KeyName& row : table)
    if (name == row.name) return &row;
  return nullptr;
}

// Folds a missing name into 0, which looks the same as a row with code 0. That is why the two name
// checks below ask FindRow instead.
template <std::size_t N>
int Lookup(const KeyName (&table)[N], const std::string& name) {
  const KeyName* row = FindRow(table, name);
  return row != nullptr ? row->code : 0;
}

// A name not in its table asks for key code 0, never pressed (IsPushKey), or
// for the decide key (IsPushGameKey): a misspelt name is said once at its place.
void CheckKeyName(const GameBase::CSquirrel& host, const std::string& name) {
  if (FindRow(kKeyNames, name) != nullptr) return;
  // Built on the first unknown name and then kept, as NearestName wants the names as strings while
  // the table holds plain pointers.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const KeyName& row : kKeyNames) all.emplace_back(row.name);
    return all;
  }();
  // Asked every frame, a name is compared with the table once.
  thread_local std::string lastName, hint;
  // The cache holds one name per thread. Two unknown names asked in turn push each other out, and
  // each is then compared with the table again. An empty name leaves the hint empty and so comes
  // in here each time, but it skips the comparison.
  if (name != lastName || hint.empty()) {
    lastName = name;
    hint = name.empty() ? "" : " (the nearest is " + Base::NearestName(name, names) + ")";
  }
  host.ReportOnceAtCaller("IsPushKey: no key '" + name + "'" + hint + "; it is never pushed", "IsPushKey name");
}

// Gives no nearest name, unlike CheckKeyName: the table is short enough for the message to list it
// whole.
void CheckGameKeyName(const GameBase::CSquirrel& host, const std::string& name) {
  if (FindRow(kGameKeys, name) != nullptr) return;
  host.ReportOnceAtCaller("IsPushGameKey: no game key '" + name +
                              "' (GK_OK, GK_NO, GK_SKIP, GK_PAGEUP or GK_PAGEDOWN); it reads as GK_OK",
                          "IsPushGameKey name");
}

// Turns a script's mode number into one of three questions to a device: 0 push, 1 trigger, 2
// release. Just the chosen callable runs, and a mode outside 0..2 reads as false with no report.
template <class Push, class Trigger, class Release>
bool ByMode(int mode, Push push, Trigger trigger, Release release) {
  switch (mode) {
    case 0: return push();
    case 1: return trigger();
    case 2: return release();
    default: return false;
  }
}

}  // namespace

// Gives 0 for an unknown name and says nothing about it; IsPushKey makes the report itself through
// CheckKeyName.
int CGameScript::FindKeyCode(const std::string& name) { return Lookup(kKeyNames, name); }
int CGameScript::FindGameKey(const std::string& name) { return Lookup(kGameKeys, name); }

// Built at the first call and shared by all callers. It comes back by reference, so each draw
// moves the one sequence on for everybody else.
Base::CRandom& CGameScript::GetSharedRandom() {
  static Base::CRandom random;
  return random;
}

// Ties the names a script may call to the methods behind them. The strings are what scripts depend
// on: a method can be renamed freely, as "Suspend" for ScriptSuspend shows, but a changed string
// breaks the scripts that use it. Pictures and sounds add their own names through the two calls in
// the middle.
void CGameScript::_RegisterNatives() {
  _RegisterNative<&CGameScript::ScriptSuspend>("Suspend");
  _RegisterNative<&CGameScript::MessageBox>("MessageBox");
  _RegisterSpriteNatives();
  _RegisterSoundNatives();
  _RegisterNative<&CGameScript::IsPushKey>("IsPushKey");
  _RegisterNative<&CGameScript::IsPushLButton>("IsPushLButton");
  _RegisterNative<&CGameScript::IsPushRButton>("IsPushRButton");
  _RegisterNative<&CGameScript::IsPushMButton>("IsPushMButton");
  _RegisterNative<&CGameScript::GetMousePosX>("GetMousePosX");
  _RegisterNative<&CGameScript::GetMousePosY>("GetMousePosY");
  _RegisterNative<&CGameScript::IsPushGameKey>("IsPushGameKey");
  _RegisterNative<&CGameScript::SetGuardMouse>("SetGuardMouse");
  _RegisterNative<&CGameScript::IsGuardMouse>("IsGuardMouse");
  _RegisterNative<&CGameScript::GetRandom>("GetRandom");
  _RegisterNative<&CGameScript::GetSin>("GetSin");
  _RegisterNative<&CGameScript::GetCos>("GetCos");
  _RegisterNative<&CGameScript::CreateCounter>("CreateCounter");
  _RegisterNative<&CGameScript::ReleaseCounter>("ReleaseCounter");
  _RegisterNative<&CGameScript::SetCounter>("SetCounter");
  _RegisterNative<&CGameScript::GetCounterValue>("GetCounterValue");
}

// Stops the running script from within a call it made itself. The raw result goes straight back to
// Squirrel: SQ_ERROR raises an error, 0 means a call without a return value, and the value of
// sq_suspendvm makes the machine stop.
GameBase::SqRawResult CGameScript::ScriptSuspend() {
  HSQUIRRELVM vm = m_Squirrel.GetVM();
  if (vm == nullptr) return {SQ_ERROR};
  // A machine that is already suspended is left as it is, and the script gets no error.
  if (m_Squirrel.IsSuspended()) return {0};
  if (m_bLoading) {
    // Suspended here, the machine would never reach the entry call.
    SQStackInfos info{};
    int line = 0;
    // Level 0 of the call stack is this native, so level 1 is the script code that called it.
    // Without a usable line the warning names just the script file.
    if (SQ_SUCCEEDED(sq_stackinfos(vm, 1, &info)) && info.line > 0) {
      GameBase::ScriptLineMap::Origin origin;
      // Leads the line the machine reports back to the file and line it came from. When no origin
      // is found, the machine's own number is printed; an empty key puts the script file's name in
      // its place.
      line = m_Squirrel.FindOrigin(info.source, static_cast<int>(info.line), 0, &origin) ? origin.line
                                                                                          : static_cast<int>(info.line);
      DebugTrace("vesk: script warning: %s:%d: Suspend outside a function does nothing",
                 origin.key.empty() ? m_ScriptFile.c_str() : origin.key.c_str(), line);
    } else {
      DebugTrace("vesk: script warning: %s: Suspend outside a function does nothing", m_ScriptFile.c_str());
    }
    // Returning normally lets the top-level code run on to its end, so loading can finish.
    return {0};
  }
  // Squirrel expects this value as the native's own return value; any other result would let the
  // script run on.
  return {sq_suspendvm(vm)};
}

// Type 0 shows an OK box and type 1 a Yes/No box; any other type returns false with no box shown.
// The call comes back once the box is closed, so the script waits in this line.
bool CGameScript::MessageBox(const std::string& text, const std::string& caption, int type, int icon) {
  if (type != 0 && type != 1) return false;
  UINT style = type == 0 ? MB_OK : MB_YESNO;
  // An icon number other than 1 or 2 still shows the box, just without an icon.
  if (icon == 1) style |= MB_ICONINFORMATION;
  if (icon == 2) style |= MB_ICONERROR;
  const int answer = MessageBoxA(Base::CAppManager::GetHWnd(), text.c_str(), caption.c_str(), style);
  // An OK box yields true whatever the answer; a Yes/No box yields true for Yes alone.
  return type == 0 ? true : answer == IDYES;
}

// The name is checked before the keyboard, so a misspelt one is reported even when no keyboard is
// set. For example, ("VK_SPACE", 2) finds code 0x20 and asks IsRelease(0x20).
bool CGameScript::IsPushKey(const std::string& name, int mode) {
  CheckKeyName(m_Squirrel, name);
  if (m_pKeyboard == nullptr) return false;
  const int code = FindKeyCode(name);
  return ByMode(
      mode, [&] { return m_pKeyboard->IsPush(code); }, [&] { return m_pKeyboard->IsTrigger(code); },
      [&] { return m_pKeyboard->IsRelease(code); });
}

// The three mouse button natives work alike: without a mouse they read false, otherwise ByMode
// picks the question as it does for keys.
bool CGameScript::IsPushLButton(int mode) {
  if (m_pMouse == nullptr) return false;
  return ByMode(
      mode, [&] { return m_pMouse->IsPushL(); }, [&] { return m_pMouse->IsTriggerL(); },
      [&] { return m_pMouse->IsReleaseL(); });
}

bool CGameScript::IsPushRButton(int mode) {
  if (m_pMouse == nullptr) return false;
  return ByMode(
      mode, [&] { return m_pMouse->IsPushR(); }, [&] { return m_pMouse->IsTriggerR(); },
      [&] { return m_pMouse->IsReleaseR(); });
}

bool CGameScript::IsPushMButton(int mode) {
  if (m_pMouse == nullptr) return false;
  return ByMode(
      mode, [&] { return m_pMouse->IsPushM(); }, [&] { return m_pMouse->IsTriggerM(); },
      [&] { return m_pMouse->IsReleaseM(); });
}

// The point starts at 0,0, so without a mouse the result is 0, which a script cannot tell from the
// real left edge.
int CGameScript::GetMousePosX() {
  POINT p{0, 0};
  if (m_pMouse != nullptr) m_pMouse->GetPos(&p);
  return p.x;
}

int CGameScript::GetMousePosY() {
  POINT p{0, 0};
  if (m_pMouse != nullptr) m_pMouse->GetPos(&p);
  return p.y;
}

// Works like IsPushKey, but on the virtual keys and the short table. An unknown name is reported
// and then still looked up, as code 0.
bool CGameScript::IsPushGameKey(const std::string& name, int mode) {
  CheckGameKeyName(m_Squirrel, name);
  if (m_pVirtualKey == nullptr) return false;
  // The virtual keys are asked by BYTE, so a game key's code has to stay within 0..255; 256 would
  // wrap round to 0.
  const BYTE key = static_cast<BYTE>(FindGameKey(name));
  return ByMode(
      mode, [&] { return m_pVirtualKey->IsPush(key); }, [&] { return m_pVirtualKey->IsTrigger(key); },
      [&] { return m_pVirtualKey->IsRelease(key); });
}

// A negative count becomes 0 before the cast; otherwise -1 would turn into 4294967295 frames.
void CGameScript::SetGuardMouse(int frames) {
  if (m_pMouse != nullptr) m_pMouse->SetGuardFrames(static_cast<DWORD>(frames < 0 ? 0 : frames));
}

bool CGameScript::IsGuardMouse() { return m_pMouse != nullptr && m_pMouse->IsGuard(); }

// Draws from the shared generator. With n at 0 or below nothing is drawn, so the sequence stays
// where it was.
int CGameScript::GetRandom(int n) {
  // Below 0 there is no range to draw from.
  if (n <= 0) return 0;
  return static_cast<int>(GetSharedRandom().NextBelow(static_cast<std::uint32_t>(n)));
}

// The cast wraps a negative angle modulo 2^32, so -1 arrives as 4294967295. That is still the same
// angle as long as the table's period is a power of two. GetCos relies on the same thing.
float CGameScript::GetSin(int angle) { return Base::LookupSin(static_cast<unsigned>(angle)); }
float CGameScript::GetCos(int angle) { return Base::LookupCos(static_cast<unsigned>(angle)); }

// The kind picks the counter's class. An unknown kind returns before _AddCounter, so whatever is
// stored under id is left alone.
bool CGameScript::CreateCounter(int id, int kind) {
  std::unique_ptr<Base::ICounter> counter;
  switch (kind) {
    case 0: counter = std::make_unique<Base::CLinearCounter>(); break;
    case 1: counter = std::make_unique<Base::CQuadraticCounter>(); break;
    case 2: counter = std::make_unique<Base::CLogCounter>(); break;
    case 3: counter = std::make_unique<Base::CSinCounter>(); break;
    default: return false;
  }
  // The task takes over ownership here; the local pointer is empty afterwards.
  _AddCounter(id, std::move(counter));
  return true;
}

void CGameScript::ReleaseCounter(int id) { _RemoveCounter(id); }

void CGameScript::SetCounter(int id, int start, int end, int count) {
  Base::ICounter* counter = _FindCounter(id);
  if (counter == nullptr) return;
  // The count is how many positions the script reads: one step fewer.
  int steps = count;
  // A count of 11 becomes 10 steps, as positions 0 to 10 are eleven readings.
  if (count > 1) steps = count - 1;
  // Negative counts also move one towards zero, -11 to -10. Counts of -1, 0 and 1 pass unchanged,
  // so a count of 1 does not shrink to 0 steps.
  if (count < -1) steps = count + 1;
  counter->Set(start, end, steps);
}

// Reading also moves the counter: the position is stored in it first, then the value is taken
// there. A missing counter reads 0, the same as a counter whose value is 0.
int CGameScript::GetCounterValue(int id, int position) {
  Base::ICounter* counter = _FindCounter(id);
  if (counter == nullptr) return 0;
  counter->SetPosition(position);
  return counter->GetValue();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
