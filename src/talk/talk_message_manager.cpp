/*
 * Feeds scaled settings and declared buttons to the window, wait mark, message and log tasks at
 * construction, then steers them by stored requests. Show, hide and erase calls mostly just put a
 * number in m_WindowRequest or m_TextRequest, and Update acts on it once the window and text
 * states allow. Window codes are 1 show with motion, 2 show at once, 3 hide with motion, 4 hide at
 * once; text codes are 1 type in, 2 show whole, 3 erase, 4 clear. m_Data records what was applied,
 * and SetData rebuilds the window from such a record.
 */
#include "talk/talk_message_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/initializer_script.h"
#include "base/script_reader.h"
#include "gamebase/design_size.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using Base::CInitializerScript;


struct ButtonName {
  std::int32_t id;
  char name[60];
};

// Searched in this order; the first match wins.
constexpr ButtonName kButtonNames[] = {
    {0, "Save"},   {1, "Load"},    {2, "QuickSave"}, {3, "QuickLoad"}, {4, "BackSelection"}, {6, "Skip"},
    {5, "Auto"},   {7, "HideWin"}, {8, "Config"},    {9, "Title"},     {10, "Exit"},         {11, "BackText"},
    {12, "NextText"}, {13, "Voice"}, {14, "GotoSystem"}, {15, "ReturnSystem"},
};

// Reads leading decimal digits only: "12px" gives 12, and a text without a number gives 0. Values
// beyond int are clamped instead of wrapping.
int ToInt(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return Base::ClampToInt(value);
}

// A setting times the screen scale, truncated; held to +-16M pixels so that
// the sums of positions and offsets made later cannot overflow.
int ScaleValue(int value, float scale) {
  constexpr float kLimit = 16777216.0f;
  const float scaled = static_cast<float>(value) * scale;
  // Both limits are tested before the cast, because casting a float outside the int range is
  // undefined. The negated comparison also catches NaN, which ends up at the lower limit. In
  // range, 101 at scale 1.5 gives 151 and -101 gives -151.
  if (!(scaled > -kLimit)) return -static_cast<int>(kLimit);
  if (!(scaled < kLimit)) return static_cast<int>(kLimit);
  return static_cast<int>(scaled);
}

// Packs an opaque ARGB value: 255, 128, 0 becomes 0xFFFF8000. Only the low byte of a channel
// counts, so 256 wraps to 0 and is not held at 255.
std::uint32_t Colour(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
         static_cast<std::uint32_t>(b & 0xFF);
}

int Key(const char* key) { return CInitializerScript::GetInt(key); }

}  // namespace

int CTalkMessageManager::FindButtonId(const std::string& name) {
  for (const ButtonName& entry : kButtonNames)
    if (name == entry.name) return entry.id;
  return -1;
}

CTalkMessageManager::CTalkMessageManager(CConfigData* config, bool playView)
    : m_pConfig(config), m_PlayView(playView) {
  // Has to come before _ReadSettings, which enters the declared slots; an id that no entry
  // declares must keep -1.
  m_ButtonMap.fill(-1);
  // The four tasks must exist before _ReadSettings, which writes to each of them.
  m_pMsgTask = std::make_unique<CTalkMsgTask>(this, config);
  m_pLogTask = std::make_unique<CTalkMsgLogTask>(this, config);
  m_pWinTask = std::make_unique<CTalkMsgWinTask>(this, config);
  m_pWaitMark = std::make_unique<CTalkMsgWaitMarkTask>(config);
  _ReadSettings();
}

CTalkMessageManager::~CTalkMessageManager() {
  // The tasks are destroyed here in reverse order of creation, while m_Data and m_ButtonMap,
  // declared after them, are still alive.
  m_pWaitMark.reset();
  m_pWinTask.reset();
  m_pLogTask.reset();
  m_pMsgTask.reset();
}

int CTalkMessageManager::_Scaled(const char* key) const { return ScaleValue(Key(key), m_Scale); }

void CTalkMessageManager::_ReadSettings() {
  const int width = m_pConfig ? m_pConfig->m_ScreenWidth : GameBase::kDesignWidth;
  // Settings are written for the design width, so a screen of twice that width gives scale 2.
  // Without a config the scale is exactly 1.
  m_Scale = static_cast<float>(width) / static_cast<float>(GameBase::kDesignWidth);
  const bool square = m_pConfig && m_pConfig->m_Config.size() > kConfigAspect43 &&
                      m_pConfig->m_Config[kConfigAspect43] == 1;
  // Extra downward shift, used only when the 4:3 setting is 1. It goes into the y of the wait
  // mark, window, plate, buttons and text, but not into the square picture's own position.
  const int dy = square ? _Scaled("MsgWinSquareMovement") : 0;

  // Wait mark.
  const std::string markFile = CInitializerScript::GetString("MsgWaitMarkFilename");
  const int markPattern = Key("MsgWaitMarkPattern");
  const float markSpeed = std::strtof(CInitializerScript::GetString("MsgWaitMarkSpeed").c_str(), nullptr);
  m_pWaitMark->ReleasePicture();
  m_pWaitMark->Create(markFile, markPattern, markSpeed);
  m_pWaitMark->SetPosition(_Scaled("MsgWaitMarkPosX"), _Scaled("MsgWaitMarkPosY") + dy);

  // Window, plate and square.
  CTalkMsgWinTask& win = *m_pWinTask;
  win.SetWindowFile(CInitializerScript::GetString("MsgWinFilename"));
  win.SetWindowPosition(_Scaled("MsgWinPosX"), _Scaled("MsgWinPosY") + dy);
  const bool plateDisabled =
      Key(m_PlayView ? "MsgWinButtonPlatePlayViewDisable" : "MsgWinButtonPlateDisable") != 0;
  win.SetPlateFile(CInitializerScript::GetString(m_PlayView ? "MsgWinButtonPlatePlayViewFilename"
                                                            : "MsgWinButtonPlateFilename"));
  win.SetPlatePosition(_Scaled(m_PlayView ? "MsgWinButtonPlatePlayViewPosX" : "MsgWinButtonPlatePosX"),
                       _Scaled(m_PlayView ? "MsgWinButtonPlatePlayViewPosY" : "MsgWinButtonPlatePosY") + dy);
  win.SetPlateBottomPosition(_Scaled("MsgWinButtonPlateBottomPosX"), _Scaled("MsgWinButtonPlateBottomPosY") + dy);
  win.SetPlateEnabled(!plateDisabled);
  win.SetWindowShowType(Key("MsgWinShowType"));
  win.SetPlateShowType(Key("MsgWinButtonShowType"));
  win.SetSquareFile(CInitializerScript::GetString("MsgWinSquareFilename"));
  win.SetSquarePosition(_Scaled("MsgWinSquarePosX"), _Scaled("MsgWinSquarePosY"));
  win.HideNow();  // a type-3 plate rests at its bottom position from the start

  // Name and text.
  MsgTextStyle style;
  style.faceKind = Key("MsgFont");
  style.quality = Key("MsgFontQuality");
  style.type = Key("MsgFontType");
  style.fontHeight = _Scaled("MsgFontSize");
  style.shadowX = 1;
  style.shadowY = 1;
  style.shadowBright = Key("MsgShadowBright");
  style.shadowColor = Colour(Key("MsgShadowColorR"), Key("MsgShadowColorG"), Key("MsgShadowColorB"));
  style.charInterval = Key("MsgCharInterval");
  style.lineInterval = Key("MsgLineInterval");
  style.maxCharNum = Key("MsgMaxCharNum");
  style.maxLineNum = Key("MsgMaxLineNum");
  const int nameX = _Scaled("MsgNamePosX"), nameY = _Scaled("MsgNamePosY") + dy;
  const int textX = _Scaled("MsgStringPosX"), textY = _Scaled("MsgStringPosY") + dy;
  const std::uint32_t nameColour = Colour(Key("MsgNameColorR"), Key("MsgNameColorG"), Key("MsgNameColorB"));
  const std::uint32_t textColour = Colour(Key("MsgColorR"), Key("MsgColorG"), Key("MsgColorB"));

  MsgTextStyle name = style;
  name.color = nameColour;
  name.x = nameX;
  name.y = nameY;
  m_pMsgTask->SetNameStyle(name);
  MsgTextStyle text = style;
  text.color = textColour;
  text.x = textX;
  text.y = textY;
  m_pMsgTask->SetTextStyle(text);

  // The log shows its name and text in one colour and at the same places as the live message, so a
  // single copy serves both after its position is changed.
  MsgTextStyle log = style;
  log.color = Colour(Key("MsgLogColorR"), Key("MsgLogColorG"), Key("MsgLogColorB"));
  log.shadowBright = Key("MsgLogShadowBright");
  log.shadowColor = Colour(Key("MsgLogShadowColorR"), Key("MsgLogShadowColorG"), Key("MsgLogShadowColorB"));
  log.x = nameX;
  log.y = nameY;
  m_pLogTask->SetNameStyle(log);
  log.x = textX;
  log.y = textY;
  m_pLogTask->SetTextStyle(log);

  // Comes after the wait mark was created, since the declaration can switch that mark off again.
  _ReadDeclaration(
      CInitializerScript::GetString(m_PlayView ? "MsgButtonPlayViewDeclFilename" : "MsgButtonDeclFilename"), dy);
  // The log task and the save record each hold the capacity, so the two are set together here.
  m_pLogTask->SetCapacity(TalkMessageManagerData::kDefaultLogCapacity);
  m_Data.m_LogCapacity = TalkMessageManagerData::kDefaultLogCapacity;
}

// An entry is a header line with section and button name, then nine fixed lines: picture,
// behaviour, position, columns and rows, and five cell pairs. Up to five help lines and a closing
// "##" follow. Lines outside an entry that match no known word are skipped one at a time.
MsgButtonDeclFile ReadMsgButtonDecl(Base::CScriptReader& reader, float scale, int yOffset, const std::string& name) {
  MsgButtonDeclFile out;
  int counters[3] = {0, 0, 0};
  const int firstSlot[3] = {0, CTalkMsgWinTask::kSectionSize, 2 * CTalkMsgWinTask::kSectionSize};
  std::string f[2];
  auto scaled = [&](const std::string& text) { return ScaleValue(ToInt(text), scale); };
  bool more = reader.ReadLine(f, 2);
  // Steps to the next line and says whether there was one. Once the end is reached it returns
  // false without reading again, so the steps of a cut-off entry fall through and keep their
  // defaults.
  auto line = [&] { return more && (more = reader.ReadLine(f, 2)); };
  while (more) {
    if (f[0] == "DisableWaitMark") {
      out.disableWaitMark = true;
      line();
      continue;
    }
    const int section = f[0] == "#under" ? 0 : f[0] == "#inner" ? 1 : f[0] == "#under2" ? 2 : -1;
    if (section < 0) {
      line();
      continue;
    }
    // The entry: each value stays 0 once the file has ended.
    MsgButtonDecl b;
    // The name must be looked up before the first line() call, which overwrites f.
    b.id = CTalkMessageManager::FindButtonId(f[1]);
    if (line()) b.picture = f[0];
    if (line()) b.behaviour = ToInt(f[0]);
    if (line()) b.x = scaled(f[0]), b.y = scaled(f[1]) + yOffset;
    if (line()) b.columns = ToInt(f[0]), b.rows = ToInt(f[1]);
    for (int look = 0; look < 5; ++look)
      if (line()) b.cells.cells[2 * look] = ToInt(f[0]), b.cells.cells[2 * look + 1] = ToInt(f[1]);
    // Optional help lines; "##" ends the entry at once, else lines are
    // skipped up to and including the next "##".
    bool closed = false;
    // The step limit is tested before line(), so no sixth line is read here; the loop after it
    // looks for the "##".
    for (int step = 0; step < 5 && !closed && line(); ++step) {
      if (f[0] == "##") {
        closed = true;
        break;
      }
      if (step == 0) b.helpFile = f[0];
      if (step == 1) b.helpX = scaled(f[0]), b.helpY = scaled(f[1]) + yOffset;
      if (step == 2) b.helpColumns = ToInt(f[0]), b.helpRows = ToInt(f[1]);
      if (step == 3) b.helpColumn = ToInt(f[0]), b.helpRow = ToInt(f[1]);
      if (step == 4) b.helpMotion = ToInt(f[0]);
    }
    while (!closed && line()) closed = f[0] == "##";

    // Entries are counted per section, so the second "#inner" entry gets slot 20 + 1 = 21. An
    // entry over the limit has had its lines read already, so the entries after it still parse
    // correctly.
    const int n = counters[section]++;
    if (n >= CTalkMsgWinTask::kSectionSize) {
      // A 21st entry would take a slot of the next section (or none at all).
      ::DebugTrace("ReadMsgButtonDecl() %s: more than %d \"%s\" entries, \"%s\" skipped", name.c_str(),
                   CTalkMsgWinTask::kSectionSize, section == 0 ? "#under" : section == 1 ? "#inner" : "#under2",
                   b.picture.c_str());
    } else {
      b.slot = firstSlot[section] + n;
      out.buttons.push_back(std::move(b));
    }
    // Moves from the closing "##" to the line after it, where the outer loop expects the next
    // header.
    line();
  }
  return out;
}

void CTalkMessageManager::_ReadDeclaration(const std::string& file, int yOffset) {
  // With no file name, or a file that does not open, the window simply has no declared buttons and
  // m_ButtonMap stays at -1.
  if (file.empty()) return;
  Base::CScriptReader reader;
  if (!reader.Open(file)) return;
  const MsgButtonDeclFile decl = ReadMsgButtonDecl(reader, m_Scale, yOffset, file);
  if (decl.disableWaitMark) m_pWaitMark->Disable();
  for (const MsgButtonDecl& b : decl.buttons) {
    m_pWinTask->AddButton(b.slot, b.picture, b.helpFile, b.helpMotion, b.x, b.y, b.columns, b.rows, b.cells,
                          b.helpX, b.helpY, b.helpColumns, b.helpRows, b.helpColumn, b.helpRow);
    // The behaviour is set on the button after AddButton has filled its slot. A behaviour number
    // other than 0 to 2 leaves the button as AddButton made it.
    GameBase::CButton& button = m_pWinTask->GetButton(b.slot);
    switch (b.behaviour) {
      case 0:  // push button
        button.SetAutoRelease(false);
        button.SetEnableUnchecked(true);
        button.SetEnableChecked(false);
        break;
      case 1:  // springs back by itself
        button.SetAutoRelease(true);
        button.SetEnableUnchecked(true);
        button.SetEnableChecked(false);
        break;
      case 2:  // toggle
        button.SetAutoRelease(false);
        button.SetEnableUnchecked(true);
        button.SetEnableChecked(true);
        break;
      default:
        break;
    }
    // FindButtonId returns at most 15, well inside the map. If two entries carry the same name,
    // the later one takes the mapping, though both buttons exist.
    if (b.id >= 0) m_ButtonMap[static_cast<std::size_t>(b.id)] = b.slot;
  }
}

// ---- Tasks -----------------------------------------------------------------------

void CTalkMessageManager::OnAdd() {
  m_pWinTask->OnAdd();
  m_pWaitMark->OnAdd();
  m_pMsgTask->OnAdd();
  m_pLogTask->OnAdd();
}

void CTalkMessageManager::Restore() {
  m_pWinTask->Restore();
  m_pWaitMark->Restore();
  m_pMsgTask->Restore();
  m_pLogTask->Restore();
}

void CTalkMessageManager::Suspend() {
  m_pWinTask->Suspend();
  m_pWaitMark->Suspend();
  m_pMsgTask->Suspend();
  m_pLogTask->Suspend();
}

void CTalkMessageManager::Resume() {
  m_pWinTask->Resume();
  m_pWaitMark->Resume();
  m_pMsgTask->Resume();
  m_pLogTask->Resume();
}

void CTalkMessageManager::OnRemove() {
  m_pWinTask->OnRemove();
  m_pWaitMark->OnRemove();
  m_pMsgTask->OnRemove();
  m_pLogTask->OnRemove();
}

bool CTalkMessageManager::IsTalkSkip() const { return m_owner != nullptr && m_owner->IsSkip(); }

// Tells whether text may start. A window still in its show motion is not ready, so a text request
// waits through further Update passes; a pending hide blocks it too.
bool CTalkMessageManager::_WindowReady() const {
  const int state = m_pWinTask->GetWindowState();
  return (state == CTalkMsgWinTask::kShown || state == CTalkMsgWinTask::kHiding) && m_WindowRequest != 3 &&
         m_WindowRequest != 4;
}

// Starts the voice once per message; SetMessage rearms it. The flag is set even when PlayVoice
// declines, for example during skipping, so the voice does not start late once skipping ends.
void CTalkMessageManager::_StartVoice() {
  if (m_VoiceStarted) return;
  m_pMsgTask->PlayVoice();
  m_VoiceStarted = true;
}

// Carries out the pending requests. The order matters: window shows come first, then erasing or
// clearing text, then hides, which wait for inactive text, and last new text, which waits for the
// window. A request whose condition fails keeps its number and is tried again on the next pass.
void CTalkMessageManager::Update() {
  GameBase::CStringTexture& text = m_pMsgTask->GetTextTexture();
  GameBase::CStringTexture& name = m_pMsgTask->GetNameTexture();
  // Only a whole text: an erasing one must not bring the mark back.
  if (text.GetState() == GameBase::CStringTexture::kShown && !m_pWaitMark->IsOn()) {
    // The IsOn test above makes this happen only when the mark is off, so its animation is not
    // restarted on each pass.
    m_pWaitMark->SetOn(true);
    m_pWaitMark->Restart();
  }
  if (m_WindowRequest == 1) {
    m_pWinTask->Show();
    m_WindowRequest = 0;
    m_Data.m_WindowShown = true;
  }
  if (m_WindowRequest == 2) {
    m_pWinTask->ShowNow();
    m_WindowRequest = 0;
    m_Data.m_WindowShown = true;
  }
  // The name goes at once while the message text erases over time. The record says "no text" from
  // this moment, so a save made during the erase does not bring the text back.
  if (m_TextRequest == 3) {
    m_pWaitMark->SetOn(false);
    m_pMsgTask->ClearRecord();
    name.Clear();
    text.Erase();
    m_TextRequest = 0;
    m_Data.m_TextShown = false;
    m_pMsgTask->StopVoice();
  }
  if (m_TextRequest == 4) {
    m_pWaitMark->SetOn(false);
    m_pMsgTask->Clear();
    m_TextRequest = 0;
    m_Data.m_TextShown = false;
    m_pMsgTask->StopVoice();
  }
  // After HideWindow the text request is 3 as well: the block above starts the erase, and the
  // window stays until the text is no longer active.
  if (m_WindowRequest == 3 && !text.IsActive()) {
    m_pWinTask->Hide();
    m_WindowRequest = 0;
    m_Data.m_WindowShown = false;
  }
  if (m_WindowRequest == 4 && !text.IsActive()) {
    m_pWinTask->HideNow();
    m_WindowRequest = 0;
    m_Data.m_WindowShown = false;
  }
  // Only the message text types in; the name appears whole.
  if (m_TextRequest == 1 && _WindowReady()) {
    name.ShowAll();
    text.Show();
    m_TextRequest = 0;
    m_Data.m_TextShown = true;
    _StartVoice();
  }
  if (m_TextRequest == 2 && _WindowReady()) {
    name.ShowAll();
    text.ShowAll();
    m_TextRequest = 0;
    m_Data.m_TextShown = true;
    _StartVoice();
  }
  m_pWinTask->Update();
  // An open log freezes the message: typing and erasing stand still, and a hide that waits for the
  // erase waits for the log to close too.
  if (!m_pLogTask->IsOpen()) {
    m_pWaitMark->Update();
    m_pMsgTask->Update();
  }
  m_pLogTask->Update();
}

void CTalkMessageManager::Draw() {
  m_pWinTask->Draw();
  // The log replaces the message and wait mark on screen, and the button plate is drawn after
  // either of them.
  if (!m_pLogTask->IsOpen()) {
    m_pWaitMark->Draw();
    m_pMsgTask->Draw();
  }
  m_pLogTask->Draw();
  m_pWinTask->DrawButtonPlate();
}

// ---- Requests ----------------------------------------------------------------------

void CTalkMessageManager::ShowWindow() {
  const int state = m_pWinTask->GetWindowState();
  // A pending immediate show is kept rather than weakened to one with motion. SetData relies on
  // this, since ShowTextNow calls ShowWindow too.
  if (m_WindowRequest == 2) return;
  if (state == CTalkMsgWinTask::kHidden || state == CTalkMsgWinTask::kHiding) m_WindowRequest = 1;
}

void CTalkMessageManager::ShowWindowNow() {
  const int state = m_pWinTask->GetWindowState();
  // kShowing is accepted as well, so a running show motion can be cut short.
  if (state == CTalkMsgWinTask::kHidden || state == CTalkMsgWinTask::kShowing) m_WindowRequest = 2;
}

void CTalkMessageManager::HideWindow() {
  EraseText();
  // A show still pending is simply dropped.
  m_WindowRequest = m_pWinTask->GetWindowState() != CTalkMsgWinTask::kHidden ? 3 : 0;
}

void CTalkMessageManager::HideWindowWithMotion() {
  EraseText();
  const int state = m_pWinTask->GetWindowState();
  if (m_WindowRequest != 4 && state != CTalkMsgWinTask::kHidden && state != CTalkMsgWinTask::kHiding)
    m_WindowRequest = 3;
}

void CTalkMessageManager::HideWindowNow() {
  // Both requests can complete in one Update pass, because text is cleared there before window
  // hides are tested.
  if (m_pMsgTask->IsTextActive()) m_TextRequest = 4;
  if (m_pWinTask->GetWindowState() != CTalkMsgWinTask::kHidden) m_WindowRequest = 4;
}

bool CTalkMessageManager::IsWindowVisible() const {
  // A pending show already counts as visible: right after ShowWindow on a hidden window this is
  // true, though Update has not run yet.
  return m_pWinTask->GetWindowState() != CTalkMsgWinTask::kHidden ||
         (m_WindowRequest >= 1 && m_WindowRequest <= 3);
}

bool CTalkMessageManager::IsWindowMoving() const {
  // Pending motions count, so a caller that polls right after a request does not take the window
  // for idle. The immediate requests 2 and 4 have no motion and are left out.
  return m_pWinTask->IsMoving() || m_WindowRequest == 1 || m_WindowRequest == 3;
}

bool CTalkMessageManager::IsWindowOpening() const {
  return m_pWinTask->GetWindowState() == CTalkMsgWinTask::kShowing || m_WindowRequest == 1;
}

// Only stores the message and rearms its voice; a text request is needed to display it.
void CTalkMessageManager::SetMessage(const MSG_INFO& message) {
  m_pMsgTask->SetMessage(message);
  m_Data.m_Message = message;
  m_VoiceStarted = false;
}

void CTalkMessageManager::ShowText() {
  ShowWindow();
  m_TextRequest = 1;
}

void CTalkMessageManager::ShowTextNow() {
  ShowWindow();
  const GameBase::CStringTexture& text = m_pMsgTask->GetTextTexture();
  // Ignored for text that is already whole or being erased. Inactive text is shown whole, and text
  // still typing in is completed.
  if (!(text.IsActive() && !text.IsShowing())) m_TextRequest = 2;
}

void CTalkMessageManager::EraseText() {
  const GameBase::CStringTexture& text = m_pMsgTask->GetTextTexture();
  // A pending clear is stronger than an erase and is kept; text that is inactive or already
  // erasing needs no request.
  if (m_TextRequest != 4 && text.IsActive() && !text.IsErasing()) m_TextRequest = 3;
}

bool CTalkMessageManager::IsTextBusy() const {
  return m_pMsgTask->IsTextActive() || (m_TextRequest >= 1 && m_TextRequest <= 3);
}

bool CTalkMessageManager::IsTextShowing() const {
  return m_pMsgTask->GetTextTexture().IsShowing() || m_TextRequest == 1;
}

bool CTalkMessageManager::IsTextErasing() const {
  return m_pMsgTask->GetTextTexture().IsErasing() || m_TextRequest == 3;
}

bool CTalkMessageManager::IsVoiceBusy() {
  // A voice that is enabled but not yet started counts as busy, so waiting for it does not end
  // before the text request has run.
  return m_pMsgTask->IsVoicePlaying() || (!m_VoiceStarted && m_pMsgTask->IsVoiceEnabled());
}

// This setter and the three after it write to both the text and the record; changing only one
// would make a saved state differ from the screen.
void CTalkMessageManager::SetCharWait(int frames) {
  m_pMsgTask->GetTextTexture().SetShowWait(frames);
  m_Data.m_ShowWait = frames;
}

void CTalkMessageManager::SetEraseWait(int frames) {
  m_pMsgTask->GetTextTexture().SetEraseWait(frames);
  m_Data.m_EraseWait = frames;
}

void CTalkMessageManager::SetShowMotion(int kind, int frames) {
  m_pMsgTask->GetTextTexture().SetShowMotionKind(kind);
  m_pMsgTask->GetTextTexture().SetShowMotionTime(frames);
  m_Data.m_ShowMotionKind = kind;
  m_Data.m_ShowMotionFrames = frames;
}

void CTalkMessageManager::SetEraseMotion(int kind, int frames) {
  m_pMsgTask->GetTextTexture().SetEraseMotionKind(kind);
  m_pMsgTask->GetTextTexture().SetEraseMotionTime(frames);
  m_Data.m_EraseMotionKind = kind;
  m_Data.m_EraseMotionFrames = frames;
}

// ---- State -------------------------------------------------------------------------

void CTalkMessageManager::ClearLog() { m_pLogTask->ClearLog(); }

void CTalkMessageManager::Reset() {
  m_pLogTask->ClearLog();
  m_pMsgTask->Clear();
  m_pWinTask->HideNow();
  m_pLogTask->Close();
  m_pWaitMark->SetOn(false);
  // The typing settings stay on the text and the capacity on the log, so they
  // stay in the record.
  const TalkMessageManagerData kept = m_Data;
  m_Data = TalkMessageManagerData();
  m_Data.m_ShowWait = kept.m_ShowWait;
  m_Data.m_EraseWait = kept.m_EraseWait;
  m_Data.m_ShowMotionKind = kept.m_ShowMotionKind;
  m_Data.m_ShowMotionFrames = kept.m_ShowMotionFrames;
  m_Data.m_EraseMotionKind = kept.m_EraseMotionKind;
  m_Data.m_EraseMotionFrames = kept.m_EraseMotionFrames;
  m_Data.m_LogCapacity = kept.m_LogCapacity;
  m_pMsgTask->StopVoice();
  m_pLogTask->StopVoice();
  // Requests made before the reset must not be carried out by the next Update.
  m_WindowRequest = 0;
  m_TextRequest = 0;
  m_VoiceStarted = false;
}

// Rebuilds the window from a record. The window and text are only requested here and appear with
// the next Update.
void CTalkMessageManager::SetData(const TalkMessageManagerData& data) {
  const TalkMessageManagerData saved = data;  // data may be our own record
  Reset();
  if (saved.m_WindowShown) ShowWindowNow();
  SetCharWait(saved.m_ShowWait);
  SetEraseWait(saved.m_EraseWait);
  SetShowMotion(saved.m_ShowMotionKind, saved.m_ShowMotionFrames);
  SetEraseMotion(saved.m_EraseMotionKind, saved.m_EraseMotionFrames);
  // Must precede the log entries below, which would otherwise be trimmed to the capacity that
  // Reset kept.
  m_pLogTask->SetCapacity(saved.m_LogCapacity);
  m_Data.m_LogCapacity = saved.m_LogCapacity;
  SetMessage(saved.m_Message);
  if (saved.m_TextShown) ShowTextNow();
  // Has to follow SetMessage, which sets the flag to false.
  m_VoiceStarted = true;  // a restored message does not speak again
  // PushLog puts entries at the front, so the saved list is replayed from its back: C, B, A is
  // pushed as A, B, C and ends up in the same order.
  for (auto it = saved.m_Log.rbegin(); it != saved.m_Log.rend(); ++it) {
    m_pLogTask->PushLog(*it);
    m_Data.PushLog(*it);
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
