/*
 * Runs a settings screen whose buttons, sliders and digit displays are built from a layout file
 * and edit the frame's live config directly. Each update refreshes the kit and the sliders, then
 * turns fresh button presses and slider positions into config values, and applies the config once
 * if something changed. The reverse path is OnUpdateConfig, which sets buttons and sliders from a
 * config; OnAdd calls it too, so the controls start in step with the settings. A copy taken on
 * entry lets cancel put everything back, while OK merely leaves because edits are already in
 * force.
 */
#include "scriptframe/menus/execute_config_scene.h"

#include <cstdio>
#include <string>

#include "base/mouse.h"
#include "base/system_util.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "talk/config_slots.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

constexpr int kTransition = 1;
constexpr int kTransitionFrames = 20;
constexpr int kDefaultRange = 100;

// The button numbers here are repeated in the order of kOptions, in kPairs, in kRightClickButtons
// and in the 11..15 loops of OnUpdateConfig, so renumbering a row means changing all of them.
constexpr auto kButtons = WithMenuNavigationRows({
    {"#button_init", 8, 4}, {"#button_cancel", 9, 4}, {"#button_ok", 10, 4}, {"#cfg_button_window", 11, 0},
    {"#cfg_button_full", 12, 0}, {"#cfg_button_16bit", 13, 0}, {"#cfg_button_24bit", 14, 0},
    {"#cfg_button_32bit", 15, 0}, {"#cfg_button_effect_on", 16, 0}, {"#cfg_button_effect_off", 17, 0},
    {"#cfg_button_wait_on", 18, 0}, {"#cfg_button_wait_off", 19, 0}, {"#cfg_button_tutorial_on", 20, 0},
    {"#cfg_button_tutorial_off", 21, 0}, {"#cfg_button_confirm_win_on", 22, 0},
    {"#cfg_button_confirm_win_off", 23, 0}, {"#cfg_button_skip_part", 24, 0}, {"#cfg_button_skip_all", 25, 0},
    {"#cfg_button_rclick_win", 26, 0}, {"#cfg_button_rclick_skip", 27, 0}, {"#cfg_button_rclick_save", 28, 0},
    {"#cfg_button_rclick_load", 29, 0}, {"#cfg_button_rclick_config", 30, 0}, {"#button_bgm_preview", 31, 2},
    {"#button_se_preview", 32, 2}, {"#button_voice_preview", 33, 2},
});

// What each option button writes when it becomes checked: config [slot] = value.
struct OptionEffect {
  int slot;
  int value;
};
using namespace GameLibrary;
// Indexed by button number minus kFirstOption, so the row order must follow kButtons. Full screen
// writes 32, the same value as the 32-bit button, so choosing it also selects that depth.
constexpr OptionEffect kOptions[] = {
    {kConfigDisplayMode, 0},  {kConfigDisplayMode, 32}, {kConfigDisplayMode, 16}, {kConfigDisplayMode, 24},
    {kConfigDisplayMode, 32}, {kConfigEffects, 1},       {kConfigEffects, 0},       {kConfigWaits, 1},
    {kConfigWaits, 0},         {kConfigShowHelp, 1},     {kConfigShowHelp, 0},     {kConfigConfirm, 1},
    {kConfigConfirm, 0},      {kConfigSkipReadOnly, 1}, {kConfigSkipReadOnly, 0}, {kConfigRightClick, 0},
    {kConfigRightClick, 2},   {kConfigRightClick, 3},   {kConfigRightClick, 4},   {kConfigRightClick, 1},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof kOptions / sizeof kOptions[0] == CExecuteConfigScene::kLastOption - CExecuteConfigScene::kFirstOption + 1);

// Pairs of on and off buttons for a setting that is on when not 0.
struct Pair {
  int slot;
  int on;
  int off;
};
constexpr Pair kPairs[] = {{kConfigEffects, 16, 17},
                           {kConfigWaits, 18, 19},
                           {kConfigShowHelp, 20, 21},
                           {kConfigConfirm, 22, 23},
                           {kConfigSkipReadOnly, 24, 25}};

// The right-click action's buttons, by value 0..4.
constexpr int kRightClickButtons[] = {26, 30, 27, 28, 29};

// One row ties a slider and its number display to a config slot; scale is the config value that
// the slider's full range stands for.
struct SliderRow {
  const char* mater;
  const char* number;
  int slot;
  int scale;
};
// The row index is also the index into m_pSliders, m_pNumbers and m_NumberPositions and the offset
// of the hint slot. The wait speed row must stay at kWaitSpeedSlider, which _DrawNumbers treats
// differently.
constexpr SliderRow kSliders[CExecuteConfigScene::kUsedSliders] = {
    {"#mater_win_bright", "#number_win_bright", kConfigWindowAlpha, 100},
    {"#mater_msg_speed", "#number_msg_speed", kConfigTextSpeed, 100},
    {"#mater_auto_speed", "#number_auto_speed", kConfigAutoSpeed, 100},
    {"#mater_wait_speed", "#number_wait_speed", kConfigWaitSpeed, 200},
    {"#mater_bgm_volume", "#number_bgm_volume", kConfigMusicVolume, 100},
    {"#mater_se_volume", "#number_se_volume", kConfigEffectVolume, 100},
    {"#mater_voice_volume", "#number_voice_volume", kConfigVoiceVolume, 100},
};

}  // namespace

CExecuteConfigScene::CExecuteConfigScene() = default;

// OnRemove can run a second time here without harm: the resets accept empty pointers and
// m_Listening stops a second deregistration.
CExecuteConfigScene::~CExecuteConfigScene() { OnRemove(); }

// Gives a reference into the frame's live config, so a write is visible at once, before
// ApplyConfig. Needs a non-null m_owner and a valid slot, as neither is checked.
int& CExecuteConfigScene::_Config(int index) { return m_owner->m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }

// Also null for a valid index before OnAdd and after OnRemove.
CConfigMater* CExecuteConfigScene::GetSlider(int index) const {
  return index >= 0 && index < kSliderCount ? m_pSliders[index].get() : nullptr;
}

CConfigNumber* CExecuteConfigScene::GetNumber(int index) const {
  return index >= 0 && index < kSliderCount ? m_pNumbers[index].get() : nullptr;
}

POINT CExecuteConfigScene::GetNumberPosition(int index, int p) const {
  if (index < 0 || index >= kSliderCount || p < 0 || p >= kNumberPositions) return {0, 0};
  return m_NumberPositions[index][p];
}

namespace {

// Layout names count from 1 with two digits, so voice 0 gives "#cfg_button_voice01".
std::string VoiceKey(int v) {
  char key[32];
  std::snprintf(key, sizeof key, "#cfg_button_voice%02d", v + 1);
  return key;
}

constexpr int kSliderLines = 12;
constexpr int kSliderHintLine = 7;

}  // namespace

// Builds the keys on a temporary scene with a kit that has no frame. The callbacks capture that
// scene, which is gone on return, so the keys pass through GrammarOnly first.
std::vector<LayoutKey> CExecuteConfigScene::LayoutKeyTable() {
  CExecuteConfigScene probe;
  probe.m_pKit = std::make_unique<CMenuScreenKit>(nullptr);
  return GrammarOnly(probe._LayoutKeys());
}

// The slider and number callbacks hold this and write into m_pSliders and m_pNumbers, so those
// objects must exist before the keys are read and the scene must outlive the keys.
std::vector<LayoutKey> CExecuteConfigScene::_LayoutKeys() {
  std::vector<LayoutKey> keys;
  keys.push_back(m_pKit->PictureKey("#object"));
  CMenuScreenKit::AddButtonKeys(m_pKit.get(), kButtons, keys);
  for (int v = 0; v < kVoiceCount; ++v) keys.push_back(m_pKit->ButtonKey(VoiceKey(v), kFirstVoice + v, 2));
  for (int i = 0; i < kUsedSliders; ++i) {
    keys.push_back({kSliders[i].mater, LayoutLines(kSliderLines), [this, i](const CLayoutEntry& e) {
                      CConfigMater& slider = *m_pSliders[i];
                      slider.SetFiles(e.Text(0), e.Text(1), e.Text(2));
                      slider.SetPositions(e.Int(3, 0), e.Int(3, 1), e.Int(4, 0), e.Int(4, 1), e.Int(5, 0),
                                          e.Int(5, 1));
                      // The range line may be left out: with six lines or fewer read, the range is
                      // 100.
                      slider.SetRange(e.GetReadCount() > 6 ? e.Int(6, 0) : kDefaultRange);
                      slider.LoadTextures();
                      for (int part = 0; part < 3; ++part)
                        if (!e.Text(part).empty() && !slider.IsLoaded(part)) e.TraceMissingPicture(part);
                      m_pKit->SetUpHint(CMenuHints::kFirstSliderSlot + i, e, kSliderHintLine);
                    }});
    keys.push_back({kSliders[i].number, NumberLines(kNumberGlyphs, kNumberPositions), [this, i](const CLayoutEntry& e) {
                      ReadNumberEntry(e, *m_pNumbers[i], kNumberGlyphs, m_NumberPositions[i]);
                    }});
  }
  return keys;
}

void CExecuteConfigScene::OnAdd() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  // Taken before any control can alter the config, since this copy is what the cancel button
  // restores.
  frame.m_ConfigData.CopyTo(m_EntryCopy);
  m_pKit = std::make_unique<CMenuScreenKit>(&frame);
  m_pKit->Build();
  // All sliders and numbers are created, including those past kUsedSliders, because _UpdateSliders
  // and Draw walk the whole arrays without null checks.
  for (auto& slider : m_pSliders) slider = std::make_unique<CConfigMater>(&frame.m_TexturePool);
  for (auto& number : m_pNumbers) number = std::make_unique<CConfigNumber>(&frame.m_TexturePool);
  // A failed read leaves the scene registered as a listener; OnRemove still undoes that through
  // m_Listening.
  if (!CLayoutReader::Read(kLayoutFile, _LayoutKeys())) return;
  m_pKit->GetButton(CMenuScreenKit::kButtonGotoConfig)->PushDown();
  // Moves the sliders to the stored settings before the first update; otherwise _RunSliders would
  // write their initial positions over the config.
  OnUpdateConfig(frame.m_ConfigData);
}

void CExecuteConfigScene::OnRemove() {
  m_pKit.reset();
  for (auto& slider : m_pSliders) slider.reset();
  for (auto& number : m_pNumbers) number.reset();
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
}

void CExecuteConfigScene::_UpdateSliders() {
  CMenuScreenKit& kit = *m_pKit;
  // While input is closed or the box is holding, the sliders are fed a released button and a
  // blocked position, so no drag can start or go on beneath it.
  const bool open = kit.IsInputOpen() && !kit.IsBoxHolding();
  int x = 0, y = 0;
  kit.GetPointer(&x, &y);
  const bool held = kit.IsDecideHeld();
  for (int i = 0; i < kSliderCount; ++i) {
    CConfigMater& slider = *m_pSliders[i];
    if (open) {
      slider.UpdateDrag(held, x, y);
    } else {
      slider.UpdateDrag(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    slider.Update();
    int fx = 0, fy = 0, w = 0, h = 0;
    // The hover area reaches 10 to the left of and 5 above the fill rectangle: a fill at 100,50
    // sized 80 by 20 gives the rectangle 90,45 to 180,70.
    if (open && slider.GetFillRect(&fx, &fy, &w, &h) &&
        Base::IsPointInRect(RECT{fx - 10, fy - 5, fx + w, fy + h}, POINT{x, y})) {
      kit.MarkOverControl();
      kit.GetHints().Show(CMenuHints::kFirstSliderSlot + i);
    }
  }
}

// Config changed here is compared with the sliders later in the same Update, so it lasts only if
// OnUpdateConfig has moved the sliders by the time _RunSliders runs.
void CExecuteConfigScene::_RunCommands() {
  CMenuScreenKit& kit = *m_pKit;
  CGameFrameWithScript& frame = *m_owner;
  for (int index : {kButtonInit, kButtonCancel, kButtonOk, 0, 1, 2, 3, 4, 5, 6, 7}) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(index);
    if (button == nullptr || !button->IsCheckOnNow()) continue;
    switch (index) {
      // Leaves m_EntryCopy alone, so cancel after a reset still brings back the settings from
      // entry.
      case kButtonInit:
        frame.m_ConfigData._SetDefaultConfig();
        frame.ApplyConfig();
        break;
      case kButtonCancel:
        // The old settings must be copied back and applied before leaving, because edits made on
        // this screen have already taken effect.
        m_EntryCopy.CopyTo(frame.m_ConfigData);
        frame.ApplyConfig();
        frame.ReturnFromScreen(kTransition, kTransitionFrames);
        break;
      case kButtonOk:
        frame.ReturnFromScreen(kTransition, kTransitionFrames);
        break;
      case CMenuScreenKit::kButtonGotoTitle:
        kit.AskTitle();
        break;
      case CMenuScreenKit::kButtonGotoExit:
        kit.AskExit();
        break;
      default:
        frame.JumpScene(MenuNavigationScene(index), kTransition, kTransitionFrames);
        break;
    }
  }
}

// Reacts only to buttons that changed state in this update. It writes the chosen value and leaves
// raising the other buttons of the group to OnUpdateConfig.
bool CExecuteConfigScene::_RunOptions() {
  bool changed = false;
  for (int index = kFirstOption; index <= kLastOption; ++index) {
    CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(index);
    if (button == nullptr || !button->IsCheckOnNow()) continue;
    const OptionEffect& effect = kOptions[index - kFirstOption];
    _Config(effect.slot) = effect.value;
    changed = true;
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(kFirstVoice + v);
    if (button == nullptr) continue;
    if (button->IsCheckOnNow()) {
      // A voice button switches a volume between 100 and 0; OnUpdateConfig shows any value other
      // than 0 as checked.
      _Config(kConfigVoiceTypeVolume + v) = 100;
      changed = true;
    }
    if (button->IsCheckOffNow()) {
      _Config(kConfigVoiceTypeVolume + v) = 0;
      changed = true;
    }
  }
  return changed;
}

bool CExecuteConfigScene::_RunSliders() {
  bool changed = false;
  for (int i = 0; i < kUsedSliders; ++i) {
    const CConfigMater& slider = *m_pSliders[i];
    // A slider no entry set up stands for nothing.
    if (!slider.IsSetUp()) continue;
    // Multiplies before dividing to keep precision in integers. For wait speed with range 100,
    // position 37 gives 37 * 200 / 100 = 74.
    const int value = slider.GetValue() * kSliders[i].scale / slider.GetRange();
    // Sliders are polled on every update, so without this comparison ApplyConfig would run each
    // time even when nothing moved.
    if (_Config(kSliders[i].slot) != value) {
      _Config(kSliders[i].slot) = value;
      changed = true;
    }
  }
  return changed;
}

void CExecuteConfigScene::Update() {
  if (m_owner == nullptr || !m_pKit) return;
  CMenuScreenKit& kit = *m_pKit;
  kit.UpdateBox(kit.IsInputOpen());
  kit.UpdateExit();
  kit.UpdatePictures();
  kit.UpdateCancelKey();
  kit.UpdateButtons();
  _UpdateSliders();
  kit.UpdateHintsLeave();
  kit.UpdateBoxAnswers();
  _RunCommands();
  bool changed = _RunOptions();
  // _RunSliders stands first so that a changed option cannot short-circuit it; both kinds of
  // change then share one ApplyConfig call.
  changed = _RunSliders() || changed;
  if (changed) {
    ++m_ApplyCount;
    m_owner->ApplyConfig();
  }
}

void CExecuteConfigScene::OnUpdateConfig(const CConfigData& config) {
  if (!m_pKit) return;
  CMenuScreenKit& kit = *m_pKit;
  const auto set = [&kit](int index, bool checked) {
    if (CGameScript_ButtonSpriteTask* button = kit.GetButton(index)) {
      if (checked) {
        button->PushDown();
      } else {
        button->PushUp();
      }
    }
  };
  const auto value = [&config](int slot) { return config.m_Config[static_cast<std::size_t>(slot)]; };
  // Window, full screen, and the three depths.
  switch (value(kConfigDisplayMode)) {
    case 0:
      for (int i = 11; i <= 15; ++i) set(i, i == 11);
      break;
    case 16:
    case 24:
    case 32: {
      const int depthButton = value(kConfigDisplayMode) == 16 ? 13 : value(kConfigDisplayMode) == 24 ? 14 : 15;
      for (int i = 11; i <= 15; ++i) set(i, i == 12 || i == depthButton);
      break;
    }
    default:
      break;
  }
  for (const Pair& pair : kPairs) {
    set(pair.on, value(pair.slot) != 0);
    set(pair.off, value(pair.slot) == 0);
  }
  const int rightClick = value(kConfigRightClick);
  // Guards the table index; a value outside 0..4 leaves the buttons unchanged.
  if (rightClick >= 0 && rightClick <= 4)
    for (int b : kRightClickButtons) set(b, b == kRightClickButtons[rightClick]);
  for (int v = 0; v < kVoiceCount; ++v) set(kFirstVoice + v, value(kConfigVoiceTypeVolume + v) != 0);
  for (int i = 0; i < kUsedSliders; ++i) {
    CConfigMater& slider = *m_pSliders[i];
    // The inverse of the conversion in _RunSliders: wait speed 100 with range 100 gives 100 * 100
    // / 200 = 50, the middle of the slider.
    slider.SetValue(slider.GetRange() * value(kSliders[i].slot) / kSliders[i].scale);
  }
}

// Position 0 is the rightmost digit's place in the number, and higher positions hold higher
// digits.
void CExecuteConfigScene::_DrawNumbers() {
  for (int k = 0; k < kUsedSliders; ++k) {
    CConfigNumber& number = *m_pNumbers[k];
    const POINT* p = m_NumberPositions[k];
    const auto glyph = [&number, p](int g, int at) { number.DrawGlyph(g, 255, p[at].x, p[at].y); };
    if (k == kWaitSpeedSlider) {
      // Shown as the speed factor with one decimal.
      const int r = 200 - _Config(kSliders[k].slot);
      glyph(10, 3);
      glyph(r / 100 % 10, 2);
      glyph(11, 1);
      glyph(r / 10 % 10, 0);
      continue;
    }
    const int v = _Config(kSliders[k].slot);
    // Leading zeros are skipped, so 7 draws one glyph and 100 draws three; 0 still shows a single
    // 0.
    if (v >= 100) glyph(v / 100 % 10, 2);
    if (v >= 10) glyph(v / 10 % 10, 1);
    glyph(v % 10, 0);
  }
}

void CExecuteConfigScene::Draw() {
  if (m_owner == nullptr) return;
  // Clears to opaque black even when the kit is absent, so the earlier picture does not stay in
  // the frame.
  if (m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  if (!m_pKit) return;
  m_pKit->DrawPictures();
  m_pKit->DrawButtons();
  // Later calls paint over earlier ones: numbers over sliders, then hints, the box, and the exit
  // fade last so that it covers everything.
  for (auto& slider : m_pSliders) slider->Draw();
  _DrawNumbers();
  m_pKit->DrawHints();
  m_pKit->DrawBox();
  m_pKit->DrawExitFade();
}

void CExecuteConfigScene::Restore() {
  // The kit stands for the sliders as well: OnAdd creates both before it can return early and
  // OnRemove resets both, so the loop needs no null checks.
  if (!m_pKit) return;
  m_pKit->Restore();
  for (auto& slider : m_pSliders) slider->Restore();
}

void CExecuteConfigScene::Suspend() {
  if (!m_pKit) return;
  m_pKit->Suspend();
  for (auto& slider : m_pSliders) slider->Suspend();
}

void CExecuteConfigScene::Resume() {
  if (!m_pKit) return;
  m_pKit->Resume();
  for (auto& slider : m_pSliders) slider->Resume();
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
