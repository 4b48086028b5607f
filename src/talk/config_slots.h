// The named slots of the program-wide record (CConfigData): the player's
// settings, config [i], and the global values, global [i]. Every reader and
// writer uses these names; a slot has one name and one meaning. Slots not
// named here are saved and restored but nothing reads them.
#pragma once

#include <algorithm>

namespace VeskGameSDK4th::GameLibrary {

// Number of settings.
constexpr int kConfigCount = 1000;

enum ConfigSlot : int {
  // Display mode: 0 windowed; 16, 24 or 32 full screen at that colour depth.
  kConfigDisplayMode = 0,
  // Effects, 0/1 (default 1): with 0 the message window shows and hides at
  // once, picture fades and transitions are dropped, CG effects stand still.
  kConfigEffects = 1,
  // Waits, 0/1 (default 1): with 0 the script's waits that are not absolute
  // are dropped.
  kConfigWaits = 2,
  // Kept and saved only.
  kConfigKept3 = 3,
  // Text speed, 0..100 (default 50); 100 shows each message at once.
  kConfigTextSpeed = 4,
  // Auto-advance speed, 0..100 (default 50).
  kConfigAutoSpeed = 5,
  // Message-window brightness: percent of the window's alpha, 0..100
  // (default 100).
  kConfigWindowAlpha = 6,
  // Skip, 0/1: 1 skips only lines already read, 0 skips all.
  kConfigSkipReadOnly = 7,
  // Music volume, 0..100 (default 60).
  kConfigMusicVolume = 8,
  // Sound-effect and system-sound volume, 0..100 (default 60).
  kConfigEffectVolume = 9,
  // Voice volume, 0..100 (default 80).
  kConfigVoiceVolume = 10,
  // Right-click action: 0 hides the message window, 1 opens the settings,
  // 2 skips while held, 3 opens the save screen, 4 the load screen.
  kConfigRightClick = 11,
  // Wait speed in percent, 0..200 (default 100).
  kConfigWaitSpeed = 12,
  // Explanations, 0/1 (default 1): help and hint pictures are drawn when not 0.
  kConfigShowHelp = 13,
  // Confirmations, 0/1 (default 1): the yes/no window is used when not 0.
  kConfigConfirm = 14,
  // Kept and saved only (default 2).
  kConfigKept15 = 15,
  // Key layout, 0/1: not 0 swaps Space and Return between decide and cancel.
  kConfigSwapDecideKeys = 20,
  // Voices, 0/1 (default 1): on or off as the settings screens show it.
  kConfigVoices = 21,
  // 0/1 (default 1): a playing voice stops when its message is erased (the
  // player advances).
  kConfigStopVoiceOnErase = 24,
  // Leaving, 0/1: set while the player goes back to the title or a replay
  // ends; the talk scene skips its end-of-script step and the talk engine
  // stops the voice on every advance while it is set.
  kConfigLeaving = 25,
  // 1 (default): start with the logo at the saved screen mode; 0: show the
  // start-up screen (windowed, 800 x 600) at the next start.
  kConfigStartWithLogo = 30,
  // Title return mark: 1 or 2 while a screen called from the title runs,
  // 3 or 4 after it returned, 0 once the title has seen it.
  kConfigTitleReturn = 35,
  // Gallery return mark: item + 100 while a viewer or a replay runs, the
  // item after the return, -1 once consumed.
  kConfigGalleryReturn = 36,
  // Current screen-mode code: 0, 1, 2 (16:9), 10, 11, 12 (4:3); -1 (the
  // default) none chosen yet, taken as 0.
  kConfigScreenMode = 50,
  // Screen-mode code of the window size last chosen (start-up screen or
  // settings); window mode goes back to it.
  kConfigChosenScreenMode = 51,
  // 0/1: 1 for the 4:3 screen modes 10 to 12, 0 for the 16:9 ones; screens
  // choose their layouts by it.
  kConfigAspect43 = 52,
  // Size class of the screen mode: 0 for width 1280, 1 for 1024, 2 for 800.
  kConfigSizeClass = 53,
  // Volume of the sound room's music, 0..100 (default 60).
  kConfigSoundRoomVolume = 60,
  // + voice type 0..98: volume in percent of that voice type (default 100).
  // Types 0 to 11 are the characters' own voices, switched 0/100 by the
  // settings screens.
  kConfigVoiceTypeVolume = 100,
  // + 0..8: the voice types 12 to 20, spoken by several characters together;
  // the settings screen derives them (100 when every member's own voice is
  // on, else 0).
  kConfigSharedVoiceVolume = 112,
  // + character 0..11: written together with the character's voice-type
  // volume; kept and saved.
  kConfigCharacterVoice = 150,
  // Volume of voice type 99 and of the talk sound manager's second voice
  // group, 0..100 (default 80).
  kConfigSubVoiceVolume = 199,
  // Voice preset of the settings screen: 0 none, 1 to 3.
  kConfigVoicePreset = 200,
};

// The ranges of the settings that hold a number rather than a switch, slots
// first..last. A saved or scripted value outside is brought to the nearest
// end, so a damaged configuration cannot reach the scaling that reads it.
// Switches keep any value: they test for 0 and not 0. So do the screen-mode
// codes: a code that names no size leaves the window's size as it is.
struct ConfigSlotRange {
  int first, last;
  int min, max;
};
inline constexpr ConfigSlotRange kConfigSlotRanges[] = {
    {kConfigDisplayMode, kConfigDisplayMode, 0, 32},
    {kConfigTextSpeed, kConfigWindowAlpha, 0, 100},
    {kConfigMusicVolume, kConfigVoiceVolume, 0, 100},
    {kConfigRightClick, kConfigRightClick, 0, 4},
    {kConfigWaitSpeed, kConfigWaitSpeed, 0, 200},
    {kConfigTitleReturn, kConfigTitleReturn, 0, 4},
    {kConfigSizeClass, kConfigSizeClass, 0, 2},
    {kConfigSoundRoomVolume, kConfigSoundRoomVolume, 0, 100},
    {kConfigVoiceTypeVolume, kConfigSubVoiceVolume, 0, 100},
    {kConfigVoicePreset, kConfigVoicePreset, 0, 3},
};

// value brought into the range of setting slot; unchanged for a slot without one.
constexpr int ClampConfigValue(int slot, int value) {
  for (const ConfigSlotRange& r : kConfigSlotRanges)
    if (slot >= r.first && slot <= r.last) return std::clamp(value, r.min, r.max);
  return value;
}

enum GlobalSlot : int {
  // Index of the last save slot written; -1 none.
  kGlobalLastSaveSlot = 0,
  // Not 0: the title's start button opens the start menu.
  kGlobalStartMenu = 2,
  // 1 in a fresh record (set by Reset).
  kGlobalStarted = 3,
  // 1 once the start-up screen's choice was confirmed.
  kGlobalStartUpDone = 4,
  // Bit 0: the alternative content "sys_1.pak" or folder "sys_1" exists.
  kGlobalSys1 = 6,
  // Window-size index 0..5 picked at start-up; the default button returns
  // to it.
  kGlobalStartUpSize = 10,
  // + window-size index 0..5: 1 when that size does not fit the desktop.
  kGlobalTooLarge = 20,
  // + window-size index 0..5: 1 when the display adapter offers a full-screen
  // mode of exactly that size.
  kGlobalFullScreenSize = 30,
  // 1 once the staff roll was seen to its end.
  kGlobalStaffRollSeen = 50,
  // + group (system value kSystemGroup): 1 once a restored game of that
  // group has been entered.
  kGlobalGroupEntered = 100,
  // 1 while a replay runs.
  kGlobalReplayRunning = 201,
  // Story position at which a replay starts.
  kGlobalReplayStart = 202,
};

}  // namespace VeskGameSDK4th::GameLibrary
