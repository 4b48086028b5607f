/*
 * Runs a talk scene one frame at a time. Update steps messages, layers and choices, counts down
 * the wait, and lets the command control execute script commands once no wait, text, open log or
 * hidden window holds them. InputMouse offers a click to the choices, the message window and a
 * cuttable wait in turn, and _InputMessage uses what is left to page the log or advance the text.
 * m_TalkData holds the script place, the modes and the wait; GetTalkManagerData completes it from
 * the managers for a save, and SetTalkManagerData resets the scene before it restores one.
 * m_InputHold and m_LogKeyHold last until the end of the next Update.
 */
#include "talk/talk_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/clamp.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/file/file_pool.h"
#include "base/mouse.h"
#include "base/script_reader.h"
#include "base/virtual_key.h"
#include "gamebase/button.h"
#include "sound/sound_ex.h"
#include "sound/sound_group.h"
#include "talk/script_tool_helper.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/cg/talk_cg_image_zangeki.h"
#include "talk/talk_message_manager.h"
#include "talk/talk_selection_manager.h"
#include "talk/talk_sound_manager.h"
#include "talk/script_place.h"
#include "talk/commands/talk_commands_common.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr int kFlushKind = 56;
constexpr const char* kVoicePrefix = "voice\\";
constexpr const char* kVoiceSuffix = ".ogg";

// A string shorter than the prefix compares unequal, so it needs no length check of its own.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The length test must come first: with a shorter string the subtraction would wrap round and
// compare would throw.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// ---- Construction --------------------------------------------------------------------

CTalkManager::CTalkManager(CConfigData* config, CTexturePool* texturePool, Base::CVirtualKey* virtualKey,
                           Base::IMouse* mouse, bool playView)
    : m_pMultiVoiceSound(std::make_unique<Base::CSoundEx>()),
      m_PlayView(playView),
      m_pTexturePool(texturePool),
      m_pConfig(config),
      m_pVirtualKey(virtualKey),
      m_pMouse(mouse) {
  m_TranslatorFactory.SetOwner(this);
  m_WindowShown = true;
  if (m_pConfig != nullptr) m_pConfig->AddNotifyUpdateConfig(this);
  m_pCommandControl = std::make_unique<CScriptCommandControl>(&m_TranslatorFactory);
  m_pCgImageManager = std::make_unique<CTalkCgImageManager>(m_pConfig, m_pTexturePool);
  m_pMessageManager = std::make_unique<CTalkMessageManager>(m_pConfig, m_PlayView);
  m_pMessageManager->SetOwner(this);
  m_pSoundManager = std::make_unique<CTalkSoundManager>(m_pConfig);
  m_pSelectionManager = std::make_unique<CTalkSelectionManager>(m_pConfig);
  // Needs the layer manager made above.
  _MakeBackdrop();
  // Called last because OnUpdateConfig sets the typing speed on the message manager, which has to
  // exist by then.
  if (m_pConfig != nullptr) OnUpdateConfig(*m_pConfig);
}

CTalkManager::~CTalkManager() {
  // Comes before the resets because it still uses the layer and sound managers.
  _ReleasePreloads();
  // Unregistered before the message manager goes, since a config notice arriving later would make
  // OnUpdateConfig use a null pointer.
  if (m_pConfig != nullptr) m_pConfig->RemoveNotifyUpdateConfig(this);
  m_pSelectionManager.reset();
  m_pSoundManager.reset();
  m_pMessageManager.reset();
  m_pCgImageManager.reset();
  m_pCommandControl.reset();
  m_pMultiVoiceSound.reset();
}

// Answers 0 for a missing config or an index outside the table. Without a config the settings
// therefore read as 0: waits and effects are off, and scaled lengths come out as 0 frames.
int CTalkManager::_Config(int index) const {
  if (m_pConfig == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_pConfig->m_Config.size()) return 0;
  return m_pConfig->m_Config[static_cast<std::size_t>(index)];
}

// The setting is a percentage: 100 gives 1.0 and leaves lengths alone, 50 gives 0.5 and halves
// them.
float CTalkManager::_WaitScale() const { return static_cast<float>(_Config(kConfigWaitSpeed)) / 100.0f; }

// Scales a length by the wait speed and cuts the fraction toward zero: 25 frames at speed 50 give
// 12.5, so 12.
int CTalkManager::_ScaledFrames(int frames) const {
  // Held to the int range: a wild wait speed from a save must not overflow.
  const double scaled = std::trunc(static_cast<double>(static_cast<float>(frames) * _WaitScale()));
  // The tests are negated so that a NaN would also end here and not in the cast, which is
  // undefined for it.
  if (!(scaled > static_cast<double>(INT_MIN))) return INT_MIN;
  if (!(scaled < static_cast<double>(INT_MAX))) return INT_MAX;
  return static_cast<int>(scaled);
}

// Puts the colour layer behind the scene, at screen size, or 0 by 0 without a config. The fade is
// finished and a zero-length transition is begun and ended in the same call, so no later frame has
// to complete them. Reset needs this again because it clears the layers.
void CTalkManager::_MakeBackdrop() {
  const int width = m_pConfig != nullptr ? m_pConfig->m_ScreenWidth : 0;
  const int height = m_pConfig != nullptr ? m_pConfig->m_ScreenHeight : 0;
  m_pCgImageManager->LoadColor(kBackdropLayer, false, kBackdropColor, width, height);
  m_pCgImageManager->FinishFadeIn(kBackdropLayer);
  m_pCgImageManager->BeginTransition(0, 0);
  m_pCgImageManager->EndTransition();
}

// Drops what was loaded or queued ahead: unused pool files, layer requests and pending sounds.
// Runs when a script starts, so requests of the script before it do not pile up.
void CTalkManager::_ReleasePreloads() {
  Base::File::CFilePool::GetInstance()->ReleaseUnused();
  m_pCgImageManager->ClearPreLoad();
  m_pSoundManager->ClearPending();
}

// The id is stored unsigned, so the end mark -2 becomes 4294967294. IsSkip makes the same cast
// when it asks, which keeps both sides on one key. Without a config or a script name nothing is
// marked.
void CTalkManager::_MarkRead(std::int32_t id) {
  if (m_pConfig == nullptr || GetScriptName().empty()) return;
  m_pConfig->m_ReadChecker.Mark(GetScriptName(), static_cast<std::uint32_t>(id));
}

bool CTalkManager::_IsLogOpen() const { return m_pMessageManager->GetLogTask()->IsOpen(); }

// ---- Frame -------------------------------------------------------------------------------

void CTalkManager::Update() {
  CTalkMessageManager& msg = *m_pMessageManager;
  // Messages are stepped even while the log is open; layers and choices below are not.
  msg.Update();
  _StepMultiVoice();

  // Faster text: extra typing steps.
  const int textSpeed = _Config(kConfigTextSpeed);
  // One extra step for every 5 above 50: 75 gives 5. Exactly 100 gets none here, and values above
  // it stop at 10, so 120 gives 10 and not 14.
  if (textSpeed > 50 && textSpeed != 100) {
    const int extra = std::min((textSpeed - 50) / 5, 10);
    for (int i = 0; i < extra; ++i) msg.GetMsgTask()->Update();
  }

  if (!_IsLogOpen()) {
    m_pCgImageManager->Update();
    m_pSelectionManager->Update();
  }

  // The wait stands still only while the log is open over a hidden window. With the window shown
  // it runs down behind the log, though no command runs until the log closes.
  if (!_IsLogOpen() || m_WindowShown) {
    // Skipping ends any counted or input wait. Turning waits off in the config ends the relative
    // ones only; an absolute wait still runs its length.
    if (IsSkip() || (_Config(kConfigWaits) == 0 && !m_TalkData.m_WaitAbsolute)) {
      m_TalkData.m_WaitFrames = 0;
      m_TalkData.m_WaitAbsolute = false;
      m_TalkData.m_WaitUntilInput = false;
    }
    // Counted before the test below, so a wait of 3 set by a command holds the next two updates
    // and the script goes on in the third.
    if (m_TalkData.m_WaitFrames > 0) --m_TalkData.m_WaitFrames;
  }

  // The script moves only when nothing holds it: log closed, window shown, no wait and no text on
  // its way or standing. IsWait also clears a slash wait that is over, so this test has a side
  // effect.
  if (!_IsLogOpen() && m_WindowShown && !IsWait() && !msg.IsTextBusy()) {
    std::int32_t lastId = 0;
    if (!m_pCommandControl->Execute(&lastId)) {
      // Nothing left to run: the end and the last stop are marked every frame.
      m_ScriptEnd = true;
      // IsSkip asks for -2 when the current command has no next one, so this mark lets a read-only
      // skip pass the last command on a later run.
      _MarkRead(-2);
      _MarkRead(static_cast<std::int32_t>(m_TalkData.m_CurrentId));
      _MarkRead(-2);
    }

    // Asked after Execute, so it sees the voice state the commands of this frame have left. While
    // the message voice is busy the sound manager cuts for that voice's type, otherwise it
    // restores.
    if (msg.IsVoiceBusy()) {
      const int type = m_pConfig != nullptr ? m_pConfig->GetVoiceType(msg.GetMsgTask()->GetMessage().m_Voice) : 0;
      m_pSoundManager->CutVoice(type);
    } else {
      m_pSoundManager->RestoreVoice();
    }

    // At the end the talk data keeps the id of the last stop, so that the
    // end marks name it.
    if (!m_pCommandControl->IsAtEnd()) {
      // This is the id a save keeps and ResumeScript goes back to, so it has to follow the command
      // control after each run.
      m_TalkData.m_CurrentId = static_cast<std::uint32_t>(m_pCommandControl->GetCurrentId());
      _MarkRead(static_cast<std::int32_t>(m_TalkData.m_CurrentId));
    }
  }

  // Both holds are dropped even in frames where no command ran, so whoever needs one for longer
  // must set it again after every Update.
  m_InputHold = false;
  m_LogKeyHold = false;
}

// Layers go first, so that choices and messages lie over them. The window's DrawSquare is called
// even when the window is hidden.
void CTalkManager::Draw() {
  m_pCgImageManager->Draw();
  m_pMessageManager->GetWinTask()->DrawSquare();
  if (m_WindowShown && !m_TalkHide) {
    m_pSelectionManager->Draw();
    m_pMessageManager->Draw();
  }
  // Hides the talk for one drawn frame; to keep it hidden the flag has to be set again before each
  // Draw.
  m_TalkHide = false;
}

// Ignores m_WindowShown and m_TalkHide, so a capture has choices and messages even when the player
// has hidden them. It leaves m_TalkHide as it is for the next Draw.
void CTalkManager::DrawCapture() {
  m_pCgImageManager->DrawLayersForCapture();
  m_pSelectionManager->Draw();
  m_pMessageManager->Draw();
}

void CTalkManager::Restore() {
  m_pCgImageManager->Restore();
  m_pSelectionManager->Restore();
  m_pMessageManager->Restore();
}

// Reads the settings through _Config and not from the argument, so it may also be called directly
// after a load.
void CTalkManager::OnUpdateConfig(const CConfigData& /*config*/) {
  const int speed = std::clamp(_Config(kConfigTextSpeed), 0, 100);
  if (speed > 50) {
    m_pMessageManager->SetCharWait(1);
    // Above 50 the wait per character stays at 1 and the second motion value follows the speed in
    // steps of 5: 78 gives 28 / 5 * 5 = 25, then 25 / 2 = 12.
    m_pMessageManager->SetShowMotion(1, ((speed - 50) / 5 * 5) / 2);
  } else {
    // From 50 down the wait per character grows by 1 for every 5: 50 gives 1, 30 gives 5 and 0
    // gives 11.
    m_pMessageManager->SetCharWait((50 - speed) / 5 + 1);
    m_pMessageManager->SetShowMotion(1, 10);
  }
}

// ---- Script ------------------------------------------------------------------------------

void CTalkManager::ForgetScript() {
  // Lets go of the script alone: layers, messages, sounds and the modes in m_TalkData stay,
  // whereas StopScript clears the whole record.
  m_pCommandControl->Clear();
  m_TalkData.m_ScriptName.clear();
  m_TalkData.m_CurrentId = 0;
  m_ScriptEnd = true;
}

bool CTalkManager::PlayScript(const std::string& fileName) { return ResumeScript(fileName, 1); }

// Starts a script at the given command id; PlayScript uses 1. Name and id are recorded before the
// load, so after a failure, reported by false, m_TalkData still names the script that was asked
// for.
bool CTalkManager::ResumeScript(const std::string& fileName, std::uint32_t id) {
  DebugTrace("スクリプト再生 : %s", fileName.c_str());
  _ReleasePreloads();
  m_ScriptEnd = false;
  m_TalkData.m_ScriptName = fileName;
  m_TalkData.m_CurrentId = id;
  NotifyScriptToolPlayScript(fileName);
  if (!m_pCommandControl->Load(fileName)) {
    DebugTrace("スクリプト再生失敗 : %s%s", fileName.c_str(), CScriptPlace::Suffix().c_str());
    return false;
  }
  m_pCommandControl->SetPosition(static_cast<std::int32_t>(id));
  return true;
}

void CTalkManager::StopScript() {
  // Clears the skip and auto modes as well, which is why Reset saves both before it calls this.
  m_TalkData.Clear();
  m_pCommandControl->Clear();
  Base::File::CFilePool::GetInstance()->ReleaseUnused();
}

void CTalkManager::Reset() {
  // The player's skip and auto modes outlive a reset; everything else in the record is cleared.
  const bool skip = m_TalkData.m_SkipMode;
  const std::int32_t autoMode = m_TalkData.m_AutoMode();
  StopScript();
  m_pCgImageManager->Clear();
  m_pMessageManager->Reset();
  m_pSoundManager->ClearAll();
  m_TalkData.Clear();
  m_TalkData.m_SkipMode = skip;
  m_TalkData.m_AutoMode() = autoMode;
  // Has to follow the layer manager's Clear, which would otherwise remove the new backdrop.
  _MakeBackdrop();
  m_pSelectionManager->Close();
  _ReleasePreloads();
  // These steps run inside the call, so the caller finds the scene one layer step and three
  // message steps after the reset, without waiting for frames.
  m_pCgImageManager->Update();
  for (int i = 0; i < 3; ++i) m_pMessageManager->Update();
}

// Gathers the state of each manager into m_TalkData and then copies the record out. With null, or
// with our own record, it only refreshes m_TalkData.
void CTalkManager::GetTalkManagerData(TalkManagerData* out) {
  m_pCgImageManager->GetSaveData(&m_TalkData.m_CgData);
  m_TalkData.m_MessageData = m_pMessageManager->GetData();
  m_TalkData.m_SoundData = m_pSoundManager->GetTalkSoundManagerData();
  m_TalkData.m_SelectionData = m_pSelectionManager->GetData();
  CTalkMsgLogTask& log = *m_pMessageManager->GetLogTask();
  m_TalkData.m_Ints[TalkManagerData::kIntLogOpen] = log.IsOpen() ? 1 : 0;
  // A closed log leaves the old position in place; it counts only while kIntLogOpen is 1.
  if (log.IsOpen()) m_TalkData.m_Ints[TalkManagerData::kIntLogPosition] = log.GetCurrent();
  if (out != nullptr && out != &m_TalkData) out->Copy(m_TalkData);
}

// Rebuilds a saved scene: copy, reset, script, then layers, messages, sounds and choices. The
// reset has to come before the restores, since it clears the same managers.
void CTalkManager::SetTalkManagerData(const TalkManagerData& source) {
  TalkManagerData data;
  data.Copy(source);  // the source may be our own record, which Reset clears
  Reset();
  // The result is not used for the rest: pictures, messages and sounds come back even if the
  // script cannot be loaded.
  if (!data.m_ScriptName.empty()) ResumeScript(data.m_ScriptName, data.m_CurrentId);
  m_pCgImageManager->RestoreSaveData(data.m_CgData);
  m_pMessageManager->SetData(data.m_MessageData);
  m_pSoundManager->SetTalkSoundManagerData(data.m_SoundData);
  const TalkSelectionManagerData& selection = data.m_SelectionData;
  if (selection.m_Active) {
    // The count comes from the record and marks the end of a range in m_FileName, so a value
    // outside the button count would read past the names.
    const int count = std::clamp<std::int32_t>(selection.m_Count, 0, TalkSelectionManagerData::kButtonCount);
    m_pSelectionManager->SetChoices(
        count, std::vector<std::string>(selection.m_FileName, selection.m_FileName + count));
    m_pSelectionManager->Open();
  }
  // Reset kept the modes from before the load, so the saved ones must be set after it.
  m_TalkData.m_SkipMode = data.m_SkipMode;
  m_TalkData.m_AutoMode() = data.m_AutoMode();
  if (m_pConfig != nullptr) OnUpdateConfig(*m_pConfig);
  if (data.m_Ints[TalkManagerData::kIntLogOpen] != 0) {
    // Opening the log goes with stopping the message voice and marking it as started, the same
    // three steps _InputMessage takes when the player opens it.
    m_pMessageManager->GetLogTask()->Open(data.m_Ints[TalkManagerData::kIntLogPosition]);
    m_pMessageManager->GetMsgTask()->StopVoice();
    m_pMessageManager->SetVoiceStarted(true);
  }
}

// ---- Skip and waits ----------------------------------------------------------------------

bool CTalkManager::IsSkip() {
  // A hold blocks every kind of skip, the mode included.
  if (m_InputHold) return false;
  if (_Config(kConfigSkipReadOnly) == 1) {
    // Only while the command after the current one was seen before.
    if (m_pCommandControl->GetCount() == 0 || m_pConfig == nullptr) return false;
    const TALK_COMMAND* current = m_pCommandControl->GetCurrent();
    // A command without a successor, or no current command, is followed by the end, which is
    // marked read as -2.
    const std::int32_t next = current != nullptr && current->nextId != 0 ? current->nextId : -2;
    if (!m_pConfig->m_ReadChecker.IsRead(static_cast<std::uint32_t>(next), GetScriptName())) return false;
  }
  // Any one of three things skips: the mode, the skip key held down, or the cancel key when the
  // right click setting is 2. m_LogKeyHold blocks the cancel key alone.
  if (m_TalkData.m_SkipMode) return true;
  if (m_pVirtualKey == nullptr) return false;
  if (m_pVirtualKey->IsPush(Base::kKeySkip)) return true;
  return !m_LogKeyHold && _Config(kConfigRightClick) == 2 && m_pVirtualKey->IsPush(Base::kKeyCancel);
}

// Tells whether a wait holds the script. The slash wait is tested first and is not ended by
// skipping, which clears only the frame count and the input wait.
bool CTalkManager::IsWait() {
  if (m_TalkData.m_SlashWait) {
    // The cast gives null both for an empty layer and for a layer of another type, so deleting or
    // replacing the slash ends the wait and cannot hold the script for good.
    auto* layer = dynamic_cast<CTalkCgImageZangeki*>(m_pCgImageManager->GetLayer(CTalkCgImageManager::kZangekiLayer));
    CZangekiBase* sequence = layer != nullptr ? layer->GetZangeki() : nullptr;
    if (sequence != nullptr && !sequence->IsFinished()) return true;
    // Over or gone: later waits hold the script again.
    m_TalkData.m_SlashWait = false;
  }
  // A wait until input holds even at 0 frames; InputMouse or a skip has to end it.
  return m_TalkData.m_WaitFrames > 0 || m_TalkData.m_WaitUntilInput;
}

void CTalkManager::SetWait(bool absolute, int frames, bool untilInput, bool cutByDecide, bool cutByCancel) {
  // Only relative waits follow the wait speed: at 50, 60 frames become 30, while an absolute wait
  // stays at 60. A new wait replaces the one before it, cut flags included.
  m_TalkData.m_WaitFrames = absolute ? frames : _ScaledFrames(frames);
  m_TalkData.m_WaitAbsolute = absolute;
  m_TalkData.m_WaitUntilInput = untilInput;
  m_TalkData.m_WaitCutByDecide = cutByDecide;
  m_TalkData.m_WaitCutByCancel = cutByCancel;
}

// Sets how long auto mode lets a finished page stand. The count is taken down in _InputMessage
// once the text has stopped typing.
void CTalkManager::SetAutoWait(const std::string& text) {
  const int speed = _Config(kConfigAutoSpeed);
  if (speed == 100) {
    m_AutoWait = 0;
    return;
  }
  // The length is in bytes, not characters, and 25 is added at any speed below 100. Speed 60 with
  // 32 bytes gives 40 * 32 / 16 + 25 = 105. The product is formed in long long so that a long text
  // cannot overflow it.
  const long long wait = static_cast<long long>(100 - speed) * static_cast<long long>(text.size()) / 16 + 25;
  m_AutoWait = Base::ClampToInt(wait);
}

// ---- Input -------------------------------------------------------------------------------

bool CTalkManager::InputMouse(bool decide, bool cancel, int x, int y) {
  // What is left of the click as it passes down the stages. The first stage to use it calls
  // dropAll, after which the later ones see neither a button nor a pointer.
  bool d = decide, c = cancel;
  auto dropAll = [&] {
    d = c = false;
    x = y = kNoPointer;
  };
  bool windowInput = true;

  if (m_WindowShown) {
    // Cancel leaves one mode at a time: with skip and auto both on, the first click ends skip and
    // the next ends auto.
    if (m_TalkData.m_SkipMode && !_IsLogOpen()) {
      if (c) {
        m_TalkData.m_SkipMode = false;
        dropAll();
      }
    } else if (m_TalkData.m_AutoMode() != 0 && c) {
      // Not tied to a closed log: with auto mode on and the log open, the first cancel ends auto
      // mode and the log stays open until the next click.
      m_TalkData.m_AutoMode() = 0;
      dropAll();
    }
    // The choices come before the window, so a click on a choice does not also press a window
    // button or advance the text.
    if (!_IsLogOpen() && m_pSelectionManager->Input(d, x, y)) dropAll();
  } else {
    // The choices are not drawn and take no click; the pointer still tells
    // whether it is over one of them, which keeps the click from the hidden
    // window.
    if (m_pSelectionManager->Input(false, x, y))
      dropAll();
    else
      windowInput = false;
  }

  if (windowInput) {
    // Called even after the click was used; the window then gets no button and kNoPointer.
    if (m_pMessageManager->GetWinTask()->UpdateInput(x, y, d)) dropAll();
  } else {
    // The buttons of a hidden window take no input, but what they did last
    // (a "HideWin" that sprang back) must not be seen again every frame.
    m_pMessageManager->GetWinTask()->ForgetButtonInput();
  }

  // The click that brings a hidden window back does nothing more, so the text does not advance
  // unseen.
  if (!m_WindowShown && (d || c)) {
    m_WindowShown = true;
    dropAll();
  } else if (m_WindowShown && !_IsLogOpen() && _Config(kConfigRightClick) == 0 && c) {
    HideMsgWindowByPlayer();
  }

  // Each wait names the buttons that may cut it. Both cut flags are cleared along with the wait,
  // or they would swallow a later click with nothing to end.
  if ((!_IsLogOpen() || m_WindowShown) &&
      ((m_TalkData.m_WaitCutByDecide && d) || (m_TalkData.m_WaitCutByCancel && c))) {
    m_TalkData.m_WaitFrames = 0;
    m_TalkData.m_WaitAbsolute = false;
    m_TalkData.m_WaitUntilInput = false;
    m_TalkData.m_WaitCutByDecide = false;
    m_TalkData.m_WaitCutByCancel = false;
    dropAll();
  }

  const bool used = _InputMessage(d, c);
  // A used click leaves exactly this state, both buttons off and no pointer, so it reports true. A
  // call that came in with that state also gets true.
  return used || (!d && !c && x == kNoPointer && y == kNoPointer);
}

bool CTalkManager::_InputMessage(bool decide, bool cancel) {
  CTalkMessageManager& msg = *m_pMessageManager;
  CTalkMsgLogTask& log = *msg.GetLogTask();
  // With the log open either button closes it, before wheel and page keys are looked at.
  if (log.IsOpen() && (decide || cancel)) {
    CloseMessageLog();
    return true;
  }

  const int wheel = m_pMouse != nullptr ? m_pMouse->GetWheel() : 0;
  auto trigger = [&](Base::GameKey key) { return m_pVirtualKey != nullptr && m_pVirtualKey->IsTrigger(key); };
  const bool pageUp = trigger(Base::kKeyPageUp);
  const bool pageDown = trigger(Base::kKeyPageDown);

  // Log paging needs a window that is fully there: visible, neither opening nor hiding, and not
  // hidden by the player. Either hold also blocks it.
  if (msg.IsWindowVisible() && !msg.IsWindowOpening() &&
      msg.GetWinTask()->GetWindowState() != CTalkMsgWinTask::kHiding && msg.GetWindowRequest() != 3 &&
      !m_LogKeyHold && !m_InputHold && m_WindowShown) {
    // Back, by page up or a negative wheel, opens the log at entry 0. It returns at once, so the
    // same turn does not also step to an older entry.
    if (!log.IsOpen() && (pageUp || wheel < 0)) {
      log.Open(0);
      msg.GetMsgTask()->StopVoice();
      msg.SetVoiceStarted(true);
      return true;
    }
    if (log.IsOpen() && (pageDown || wheel > 0)) {
      // Forward moves to a newer entry, and from entry 0 it closes the log.
      MessageLogPrev();
      return true;
    }
    if (log.IsOpen() && (pageUp || wheel < 0)) {
      MessageLogNext();
      return true;
    }
  }
  if (log.IsOpen() || !m_WindowShown) return false;

  // A forward wheel or page down acts like a click, and a skip advances every frame. m_LogKeyHold
  // stops the wheel here but not page down.
  bool advance = decide || (wheel > 0 && !m_InputHold && !m_LogKeyHold) || (pageDown && !m_InputHold) || IsSkip();
  // A moving window drops the player's advance and the skip; auto mode is asked separately below.
  if (msg.IsWindowMoving()) advance = false;
  if (!msg.IsTextBusy() || msg.IsTextErasing()) return false;

  // The first advance only completes the typing; it takes another one to erase the page.
  if (msg.IsTextShowing()) {
    if (!advance) return false;
    msg.ShowTextNow();
    return true;
  }
  // Runs down only while a finished page stands, and also with auto mode off, so switching it on
  // after a long look can turn the page at once.
  if (!m_InputHold && m_AutoWait > 0) --m_AutoWait;
  if (!advance && !_IsAutoAdvance()) return false;

  msg.EraseText();
  msg.GetMsgTask()->StopVoice();
  // The page is being erased, so its voice is marked as started along with being stopped.
  msg.SetVoiceStarted(true);
  return true;
}

// Auto mode turns the page when the text has finished, the auto wait has reached 0 and no audible
// voice is still busy.
bool CTalkManager::_IsAutoAdvance() {
  CTalkMessageManager& msg = *m_pMessageManager;
  if (m_InputHold || m_TalkData.m_AutoMode() == 0 || m_AutoWait != 0) return false;
  if (!msg.IsTextBusy() || msg.IsTextShowing()) return false;
  if (!msg.IsVoiceBusy()) return true;
  // A voice that cannot be heard does not hold the page.
  const int type = m_pConfig != nullptr ? m_pConfig->GetVoiceType(msg.GetMsgTask()->GetMessage().m_Voice) : 0;
  const int typeVolume = m_pConfig != nullptr ? m_pConfig->GetVoiceTypeVolume(type) : 0;
  // Either volume at 0 makes the voice silent. Without a config both read as 0, so a voice does
  // not hold the page then either.
  return _Config(kConfigVoiceVolume) == 0 || typeVolume == 0;
}

// ---- Message window ----------------------------------------------------------------------

void CTalkManager::ShowMsgWindow() {
  // A skip or switched-off effects bring the window up at once; otherwise it opens in its usual
  // way.
  if (IsSkip() || _Config(kConfigEffects) == 0)
    m_pMessageManager->ShowWindowNow();
  else
    m_pMessageManager->ShowWindow();
  m_WindowShown = true;
}

void CTalkManager::_ShowMsgWindowForMessage() {
  CTalkMessageManager& msg = *m_pMessageManager;
  if (IsSkip() || _Config(kConfigEffects) == 0) msg.ShowWindowNow();
  msg.ShowWindow();
  const GameBase::CStringTexture& text = msg.GetMsgTask()->GetTextTexture();
  // Text that is standing and not being erased is left alone, so a message that goes on in the
  // same window does not start its text again.
  if ((!text.IsActive() || text.IsErasing()) && msg.GetTextRequest() != 2) msg.ShowText();
  m_WindowShown = true;
}

void CTalkManager::HideMsgWindowByPlayer() {
  // Lowers only the flag: the window keeps its state, drawing leaves it out and the script stands
  // still until a click in InputMouse raises the flag again.
  if (m_pMessageManager->IsWindowVisible() && !m_pMessageManager->IsWindowOpening()) m_WindowShown = false;
}

void CTalkManager::CloseMessageLog() {
  CTalkMsgLogTask& log = *m_pMessageManager->GetLogTask();
  log.Close();
  log.StopVoice();
}

// Steps to a newer entry, where index 0 is the newest: from 2 to 1, and from 0 out of the log. A
// closed log opens at 0. The voice of the entry being left is stopped in every case.
void CTalkManager::MessageLogPrev() {
  CTalkMsgLogTask& log = *m_pMessageManager->GetLogTask();
  if (!log.IsOpen())
    log.Open(0);
  else if (log.GetCurrent() == 0)
    log.Close();
  else if (log.CanNext())
    log.Open(log.GetCurrent() - 1);
  log.StopVoice();
}

// Steps to an older entry, index plus 1, and stays where it is when there is none.
void CTalkManager::MessageLogNext() {
  CTalkMsgLogTask& log = *m_pMessageManager->GetLogTask();
  if (!log.IsOpen())
    log.Open(0);
  else if (log.CanBack())
    log.Open(log.GetCurrent() + 1);
  log.StopVoice();
}

// The open log has priority over the message, as in HasVoice, so the voice button is enabled for
// the same voice it plays.
void CTalkManager::ReplayVoice() {
  if (_IsLogOpen())
    m_pMessageManager->GetLogTask()->PlayVoice();
  else
    m_pMessageManager->GetMsgTask()->PlayVoice();
}

bool CTalkManager::HasVoice() {
  if (_IsLogOpen()) return m_pMessageManager->GetLogTask()->IsVoiceEnabled();
  return m_pMessageManager->GetMsgTask()->IsVoiceEnabled();
}

void CTalkManager::StopMsgVoice() {
  m_pMessageManager->GetMsgTask()->StopVoice();
  // Marks the message voice as started even if it had not begun yet.
  m_pMessageManager->SetVoiceStarted(true);
  m_pMessageManager->GetLogTask()->StopVoice();
}

// Turns a button's function, such as kSkip, into the slot the current window gives it. Null means
// the window has no such button: the queries below then answer false and the setters do nothing.
GameBase::CButton* CTalkManager::_MsgWinButton(int index) {
  const int slot = m_pMessageManager->GetButtonSlot(index);
  if (slot < 0 || slot >= CTalkMsgWinTask::kButtonCount) return nullptr;
  return &m_pMessageManager->GetWinTask()->GetButton(slot);
}

void CTalkManager::UpdateMsgWinButtons() {
  // A button that already has the right state is not touched, since this may run every frame.
  auto follow = [&](int index, bool checked) {
    GameBase::CButton* b = _MsgWinButton(index);
    if (b == nullptr) return;
    if (checked && !b->IsCheck()) b->SetCheck();
    if (!checked && b->IsCheck()) b->ResetCheck();
  };
  auto disable = [&](int index, bool disabled) {
    GameBase::CButton* b = _MsgWinButton(index);
    if (b == nullptr) return;
    if (disabled && !b->IsDisable()) b->SetDisable();
    if (!disabled && b->IsDisable()) b->ResetCheck();  // back to the normal look
  };
  follow(CTalkMessageManager::kSkip, m_TalkData.m_SkipMode);
  follow(CTalkMessageManager::kAuto, m_TalkData.m_AutoMode() != 0);
  CTalkMsgLogTask& log = *m_pMessageManager->GetLogTask();
  // With the log closed, one stored entry is enough to go back; with it open there must be an
  // older one than the entry shown.
  const bool older = log.IsOpen() ? log.CanBack() : log.GetCount() > 0;
  disable(CTalkMessageManager::kBackText, !older);
  disable(CTalkMessageManager::kNextText, !log.IsOpen());
  disable(CTalkMessageManager::kVoice, !HasVoice());
}

bool CTalkManager::IsMouseEnterMsgWinButton(int index) {
  GameBase::CButton* b = _MsgWinButton(index);
  return b != nullptr && b->IsMouseEnter();
}

bool CTalkManager::IsCheckMsgWinButton(int index) {
  GameBase::CButton* b = _MsgWinButton(index);
  return b != nullptr && b->IsCheck();
}

bool CTalkManager::IsCheckOnNowMsgWinButton(int index) {
  GameBase::CButton* b = _MsgWinButton(index);
  return b != nullptr && b->IsCheckOnNow();
}

bool CTalkManager::IsCheckOffNowMsgWinButton(int index) {
  GameBase::CButton* b = _MsgWinButton(index);
  return b != nullptr && b->IsCheckOffNow();
}

bool CTalkManager::IsDisableMsgWinButton(int index) {
  GameBase::CButton* b = _MsgWinButton(index);
  return b != nullptr && b->IsDisable();
}

void CTalkManager::SetCheckMsgWinButton(int index) {
  if (GameBase::CButton* b = _MsgWinButton(index)) b->SetCheck();
}

void CTalkManager::ResetCheckMsgWinButton(int index) {
  if (GameBase::CButton* b = _MsgWinButton(index)) b->ResetCheck();
}

void CTalkManager::SetDisableMsgWinButton(int index) {
  if (GameBase::CButton* b = _MsgWinButton(index)) b->SetDisable();
}

void CTalkManager::SetMsgWindowOverlay(const std::string& file, int x, int y) {
  m_pMessageManager->GetWinTask()->SetOverlay(file, x, y);
}

const std::string& CTalkManager::GetMsgWindowOverlay() const { return m_pMessageManager->GetOverlayFileName(); }

// ---- CG layers ---------------------------------------------------------------------------

bool CTalkManager::LoadColor(int id, int width, int height, std::uint32_t argb) {
  // Size and colour change places on the way: the layer manager takes the colour first.
  return m_pCgImageManager->LoadColor(id, false, argb, width, height);
}

bool CTalkManager::LoadText(int id, bool now, const std::string& text, std::uint32_t textColor,
                            std::uint32_t shadowColor, int typeCode, int faceKind, int fontWidth, int fontHeight) {
  return m_pCgImageManager->LoadText(id, now, text, textColor, shadowColor, typeCode, faceKind, fontWidth,
                                     fontHeight);
}

void CTalkManager::DeleteCg(int id, bool now) { m_pCgImageManager->DeleteLayer(id, now); }

void CTalkManager::SetCgPosition(int id, int x, int y) { m_pCgImageManager->SetPosition(id, x, y); }

void CTalkManager::SetCgRotate(int id, int angle, int cx, int cy) { m_pCgImageManager->SetRotate(id, angle, cx, cy); }

SIZE CTalkManager::GetCgSize(int id) { return m_pCgImageManager->GetSize(id); }

void CTalkManager::PlayCgFadeIn(int id) {
  // With effects off the layer skips its fade and is finished at once.
  if (_Config(kConfigEffects) != 0)
    m_pCgImageManager->PlayFadeIn(id);
  else
    m_pCgImageManager->FinishFadeIn(id);
}

void CTalkManager::FinishCgFadeIn(int id) { m_pCgImageManager->FinishFadeIn(id); }

bool CTalkManager::BeginCgTransition(int kind, int frames) {
  // Transition lengths follow the wait speed like relative waits do.
  return m_pCgImageManager->BeginTransition(kind, _ScaledFrames(frames));
}

// Scaling would lose the mark: at speed 50, -1 becomes -0.5 and is cut to 0. A hold of 40 becomes
// 20, while -1 is passed on as it is.
bool CTalkManager::BeginCgFlush(int total, int fadeOut, int hold, int fadeIn) {
  // -1 means "none", not a length: it is not scaled.
  auto scaled = [&](int frames) { return frames == -1 ? -1 : _ScaledFrames(frames); };
  return m_pCgImageManager->BeginFadeTransition(kFlushKind, scaled(total), scaled(fadeOut), scaled(hold),
                                                scaled(fadeIn));
}

// ---- Sounds ------------------------------------------------------------------------------

void CTalkManager::PreloadSound(int group, int channel, const std::string& fileName) {
  // The hook hears of the request before the sound manager does, whatever becomes of the sound.
  if (m_SoundPreloadHook != nullptr) m_SoundPreloadHook(group, channel, fileName, m_SoundPreloadHookUser);
  m_pSoundManager->Preload(group, channel, fileName);
}

bool CTalkManager::LoadSound(int group, int channel, const std::string& fileName) {
  // Noted before the load, so a sound that fails to load is entered too.
  if (m_pConfig != nullptr) m_pConfig->SetSoundViewPlayed(fileName);
  const bool loaded = m_pSoundManager->Load(group, channel, fileName);
  const std::string problem = m_pSoundManager->GetLoadProblem();
  // Music and effects are silent without it; voices are looked for in other
  // folders after a miss, and their callers say what is not found. A sound
  // that loads with something wrong (cut short) is named too. Once a name: a
  // script may ask again and again.
  const bool musicOrEffect = group == Base::kSoundGroupMusic || group == Base::kSoundGroupEffect;
  // The insert stands last so that a name is remembered only when it is really reported. A missing
  // voice is not remembered, and damage found in that name later can still be traced.
  if (!fileName.empty() && (loaded ? !problem.empty() : musicOrEffect) && m_UnloadedSounds.insert(fileName).second) {
    const char* kind = group == Base::kSoundGroupMusic ? "music" : group == Base::kSoundGroupEffect ? "sound effect"
                                                                                                    : "voice";
    DebugTrace("CTalkManager::LoadSound() %s \"%s\" %s%s", kind, fileName.c_str(),
               loaded ? "is damaged" : TalkFileExists(fileName) ? "cannot be played" : "is missing",
               CScriptPlace::Suffix().c_str());
    // Takes the first reason that is known: what the file layer says, then the sound manager's own
    // text, then a general phrase.
    std::string why = loaded ? problem : Base::File::WhyNotLoaded(fileName);
    if (why.empty()) why = problem.empty() ? "it cannot be played" : problem;
    if (loaded)
      TalkMakerTrace(std::string("the ") + kind + " " + fileName + " plays only up to where it is damaged: " + why);
    else
      TalkMakerTrace(std::string("cannot play the ") + kind + " " + fileName + ": " + why);
  }
  return loaded;
}

bool CTalkManager::SetSoundVolume(int channel, int group, int volume) {
  // The argument order differs between these methods: channel before group here, group last in
  // PlaySound, group first in StopSound. All are plain ints, so a swap compiles without a word.
  return m_pSoundManager->SetVolume(channel, group, volume);
}

// Stores the new pan and lets a loaded sound glide to it. The lock spans the whole change, so the
// sound found here stays the one being faded, and others who take the lock do not see the pan
// jump.
bool CTalkManager::SetSoundPan(int pan, int group, int channel, int milliseconds) {
  Base::CCriticalLock lock(m_pSoundManager->GetLock());
  Base::CSoundEx* sound = m_pSoundManager->GetSound(group, channel);
  // Read before SetPan, which moves the sound to the target at once; the old level is put back
  // below as the start of the fade.
  const int from = sound != nullptr ? sound->GetPanLevel() : 0;
  m_pSoundManager->SetPan(pan, group, channel);  // stores it (and sets it at once)
  if (sound == nullptr) return false;
  sound->SetPanLevel(from);
  // Pan counts in hundredths and the level in thousandths: 50 gives 500, and 150 is held to 1000.
  // The product is long long so that a wild pan cannot overflow before the clamp.
  const long long level = std::clamp<long long>(static_cast<long long>(pan) * 10, -1000, 1000);
  sound->FadePan(static_cast<int>(level), milliseconds);
  return true;
}

bool CTalkManager::PlaySound(int channel, int count, int fadeIn, double start, int group) {
  return m_pSoundManager->Play(group, channel, count, fadeIn, start);
}

bool CTalkManager::StopSound(int group, int channel, int fadeOut) {
  return m_pSoundManager->Stop(group, channel, fadeOut);
}

void CTalkManager::StopSoundGroup(int group, int fadeOut) {
  // Held over all channels, so no other thread that takes the lock finds the group half stopped.
  Base::CCriticalLock lock(m_pSoundManager->GetLock());
  for (int channel = 0; channel < CTalkSoundManager::kChannelCount; ++channel)
    m_pSoundManager->Stop(group, channel, fadeOut);
}

bool CTalkManager::IsSoundPlaying(int group, int channel) { return m_pSoundManager->IsPlaying(group, channel); }

void CTalkManager::FadeOutAllSound(int milliseconds) { m_pSoundManager->FadeOutAll(milliseconds); }

void CTalkManager::RestoreSoundVolume(int milliseconds) { m_pSoundManager->RestoreAllVolume(milliseconds); }

// ---- Multi-voice -------------------------------------------------------------------------

std::vector<std::string> CTalkManager::ParseMultiVoiceList(const std::string& text) {
  std::vector<std::string> names;
  Base::CScriptReader reader;
  if (!reader.OpenMemory(text.data(), static_cast<std::uint32_t>(text.size()))) return names;
  std::string line;
  while (reader.ReadRawLine(line)) {
    // The second form is what an empty name becomes once folder and extension are added, so it
    // counts as an empty line.
    if (line.empty() || line == "voice\\.ogg") continue;
    std::string name = line;
    // Adds only what is missing: a01 and voice\a01.ogg both end as voice\a01.ogg. The comparison
    // is exact, including case.
    if (!StartsWith(name, kVoicePrefix)) name = kVoicePrefix + name;
    if (!EndsWith(name, kVoiceSuffix)) name += kVoiceSuffix;
    // The first kMultiVoiceCount names are kept; each one beyond is traced and left out.
    if (static_cast<int>(names.size()) >= kMultiVoiceCount) {
      DebugTrace("CTalkManager::ParseMultiVoiceList() more than %d voices, \"%s\" skipped", kMultiVoiceCount,
                 name.c_str());
      continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Starts the list from its first name. An empty list leaves the playing flag off, so
// _PlayMultiVoice is not called with an index that names nothing.
void CTalkManager::_StartMultiVoice(int volume, int pan) {
  m_MultiVoiceVolume = volume;
  m_MultiVoicePan = pan;
  m_MultiVoiceIndex = 0;
  m_MultiVoicePlaying = !m_MultiVoice.empty();
  if (m_MultiVoicePlaying) _PlayMultiVoice();
}

void CTalkManager::_PlayMultiVoice() {
  const std::string& name = m_MultiVoice[static_cast<std::size_t>(m_MultiVoiceIndex)];
  Base::CSoundEx& sound = *m_pMultiVoiceSound;
  if (!sound.Load(name)) {
    DebugTrace("CTalkManager::_PlayMultiVoice() %s cannot be loaded", name.c_str());
    // The playing flag stays on, so the next _StepMultiVoice that finds the sound silent goes on
    // to the following name and one missing file does not end the list.
    return;
  }
  const int type = m_pConfig != nullptr ? m_pConfig->GetVoiceType(name) : 0;
  const int typeVolume = m_pConfig != nullptr ? m_pConfig->GetVoiceTypeVolume(type) : 0;
  // The three volumes are percentages multiplied together: 80 with a voice volume of 50 gives 40,
  // and a type volume of 50 makes that 20. Fractions are cut at each division.
  const long long level = static_cast<long long>(m_MultiVoiceVolume) * _Config(kConfigVoiceVolume) / 100;
  sound.SetVolumeLevel(Base::VolumeLevel(level * typeVolume / 100));
  sound.SetPanLevel(m_MultiVoicePan);
  sound.Play(false, 0.0);
}

void CTalkManager::_StepMultiVoice() {
  // Runs once per Update and starts at most one name, when the one before it has gone silent.
  if (!m_MultiVoicePlaying || m_pMultiVoiceSound->IsPlay()) return;
  ++m_MultiVoiceIndex;
  if (m_MultiVoiceIndex < static_cast<int>(m_MultiVoice.size())) {
    _PlayMultiVoice();
    return;
  }
  m_MultiVoicePlaying = false;
  m_MultiVoiceIndex = 0;
}

void CTalkManager::StopMultiVoice() {
  m_MultiVoiceIndex = 0;
  // Cleared along with stopping the sound; otherwise _StepMultiVoice would take the silence for a
  // finished voice and start the next name.
  m_MultiVoicePlaying = false;
  m_pMultiVoiceSound->Stop();
}

}  // namespace VeskGameSDK4th::GameLibrary
