// The talk command codes: the name of each command (its class is CTrans
// followed by the name) and the result it gives until it has its effect.
#pragma once

#include <cstddef>
#include <string>

namespace VeskGameSDK4th::GameLibrary {

struct TalkCommandInfo {
  int code;
  const char* name;
  int result;  // 0: decided by the command (UpdateCg, IsPlayView)
};

inline constexpr TalkCommandInfo kTalkCommandTable[] = {
    {0, "Comment", 2},
    {1, "Comment", 2},
    {2, "Wait", 1},
    {3, "ShowMsgWindow", 1},
    {4, "HideMsgWindow", 1},
    {5, "ShowMsg", 1},
    {6, "ShowBalloon", 1},
    {7, "HideBalloon", 2},
    {8, "HideAllBalloon", 2},
    {9, "UpdateCg", 0},
    {10, "LoadBg", 2},
    {11, "LoadCg", 2},
    {12, "DeleteBg", 2},
    {13, "LoadSc", 2},
    {14, "DeleteSc", 2},
    {15, "LoadSprite", 2},
    {16, "LoadSpriteAnime", 2},
    {17, "DeleteSprite", 2},
    {18, "ChangeSpriteInfo", 2},
    {19, "BeginChangeSpriteInfoAnime", 2},
    {20, "EndChangeSpriteInfoAnime", 2},
    {21, "DeleteScAll", 2},
    {22, "DeleteCgAll", 2},
    {30, "PlayBGM", 2},
    {31, "StopBGM", 2},
    {32, "StopAllBGM", 2},
    {33, "SetBGMVolume", 2},
    {34, "SetBGMPan", 2},
    {35, "PlaySE", 2},
    {36, "StopSE", 2},
    {37, "StopAllSE", 2},
    {38, "SetSEVolume", 2},
    {39, "SetSEPan", 2},
    {40, "StopAllSound", 2},
    {41, "PlayVoice", 2},
    {42, "StopVoice", 2},
    {43, "StopAllVoice", 2},
    {44, "SetVoiceVolume", 2},
    {45, "SetVoicePan", 2},
    {46, "MultiPlayBGM", 2},
    {47, "MultiPlaySE", 2},
    {48, "MultiPlayVoice", 2},
    {50, "FlushCmd", 1},
    {51, "BeginNoise", 2},
    {52, "EndNoise", 2},
    {53, "BeginShake", 2},
    {54, "EndShake", 2},
    {60, "IsPlayView", 0},
    {71, "Zangeki", 2},
    {72, "DelZangeki", 2},
    {73, "IsZangekiWait", 1},
    {74, "BeginMotionBlur", 2},
    {75, "EndMotionBlur", 2},
    {80, "BeginFog", 2},
    {81, "EndFog", 2},
    {82, "BeginSand", 2},
    {83, "EndSand", 2},
    {84, "BeginRain", 2},
    {85, "EndRain", 2},
    {86, "BeginRainEx", 2},
    {87, "EndRainEx", 2},
    {88, "LoadSpriteAura", 2},
    {89, "PushMessageLog", 2},
    {90, "LoadScrollX", 2},
    {91, "LoadScrollY", 2},
    {92, "LoadSprite2", 2},
    {93, "LoadText", 2},
    {94, "BeginNoise2", 2},
    {95, "BeginParticle1", 2},
    {96, "EndParticle1", 2},
    {97, "LoadAnime2", 2},
    {98, "BeginWave", 2},
    {99, "EndWave", 2},
    {100, "BeginMovie", 2},
    {101, "EndMovie", 2},
};

// Null for a code without a command.
const TalkCommandInfo* FindTalkCommand(int code);
// By name, any case; null when unknown.
const TalkCommandInfo* FindTalkCommand(const std::string& name);

}  // namespace VeskGameSDK4th::GameLibrary
