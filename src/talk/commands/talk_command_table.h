// The talk command codes, one row each: the code, the name (its class is
// CTrans followed by the name), the result it gives once it has had its
// effect (0: the command decides), and its arguments, each with its type,
// the field of the record that holds it, and its name.
//
// The classes (talk_translator.h), the compiler's names and the listing of
// `talkc --commands` all come from this one list.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace VeskGameSDK4th::GameLibrary {

// An argument row: A(type, field index, name). Int is ints[index], Str
// strings[index], Branch branchIds[index] (a command id, written *label in
// scripts). Times are in milliseconds, volumes 0..100, pans -100..100.
// clang-format off
#define VESK_TALK_COMMANDS(X, A)                                                                              \
  X(0, Comment, 2, )                                                                                          \
  X(2, Wait, 1, A(Int, 0, time) A(Int, 1, absolute) A(Int, 2, untilInput) A(Int, 3, cutByDecide)             \
                A(Int, 4, cutByCancel))                                                                       \
  X(3, ShowMsgWindow, 1, )                                                                                    \
  X(4, HideMsgWindow, 1, )                                                                                    \
  X(5, ShowMsg, 1, A(Str, 0, speaker) A(Str, 1, text) A(Str, 2, voice) A(Int, 0, voiceVolume)                 \
                   A(Int, 1, voicePan))                                                                       \
  X(6, ShowBalloon, 1, )                                                                                      \
  X(7, HideBalloon, 2, )                                                                                      \
  X(8, HideAllBalloon, 2, )                                                                                   \
  X(9, UpdateCg, 0, A(Int, 0, kind) A(Int, 1, time) A(Int, 2, edge) A(Str, 0, rule))                          \
  X(10, LoadBg, 2, A(Str, 0, file))                                                                           \
  X(11, LoadCg, 2, A(Str, 0, file))                                                                           \
  X(12, DeleteBg, 2, A(Int, 0, red) A(Int, 1, green) A(Int, 2, blue))                                         \
  X(13, LoadSc, 2, A(Int, 0, slot) A(Int, 2, x) A(Int, 3, y) A(Str, 0, file))                                 \
  X(14, DeleteSc, 2, A(Int, 0, slot))                                                                         \
  X(15, LoadSprite, 2, VESK_TALK_SPRITE_ARGS(A) A(Str, 0, file))                                              \
  X(16, LoadSpriteAnime, 2, VESK_TALK_SPRITE_ARGS(A) A(Int, 7, cells) A(Int, 8, speed) A(Int, 9, crossFade)   \
                            A(Str, 0, file))                                                                  \
  X(17, DeleteSprite, 2, A(Int, 0, layer) A(Int, 1, mode) A(Int, 2, fadeKind) A(Int, 3, fadeTime))            \
  X(18, ChangeSpriteInfo, 2, A(Int, 0, alignment) A(Int, 1, x) A(Int, 2, y) A(Int, 3, layer)                  \
                             A(Int, 4, scaleX) A(Int, 5, scaleY) A(Int, 6, scaleCentreX)                      \
                             A(Int, 7, scaleCentreY) A(Int, 8, scaleMiddleX) A(Int, 9, scaleMiddleY)          \
                             A(Int, 10, angle) A(Int, 11, rotateCentreX) A(Int, 12, rotateCentreY)            \
                             A(Int, 13, rotateMiddleX) A(Int, 14, rotateMiddleY) A(Int, 15, alpha)            \
                             A(Int, 16, setPosition) A(Int, 17, setScale) A(Int, 18, setRotation)             \
                             A(Int, 19, setAlpha) A(Int, 20, blur) A(Int, 21, setBlur) A(Int, 22, tiltX)      \
                             A(Int, 23, tiltY))                                                               \
  X(19, BeginChangeSpriteInfoAnime, 2, A(Int, 0, layer) A(Int, 1, loop) A(Str, 0, motion))                    \
  X(20, EndChangeSpriteInfoAnime, 2, A(Int, 0, layer))                                                        \
  X(21, DeleteScAll, 2, )                                                                                     \
  X(22, DeleteCgAll, 2, )                                                                                     \
  X(30, PlayBGM, 2, VESK_TALK_PLAY_ARGS(A))                                                                   \
  X(31, StopBGM, 2, A(Int, 0, channel) A(Int, 1, fadeOut))                                                    \
  X(32, StopAllBGM, 2, A(Int, 1, fadeOut))                                                                    \
  X(33, SetBGMVolume, 2, A(Int, 0, channel) A(Int, 1, volume) A(Int, 2, time))                                \
  X(34, SetBGMPan, 2, A(Int, 0, channel) A(Int, 1, pan) A(Int, 2, time))                                      \
  X(35, PlaySE, 2, VESK_TALK_PLAY_ARGS(A) A(Int, 4, repeat))                                                  \
  X(36, StopSE, 2, A(Int, 0, channel) A(Int, 1, fadeOut))                                                     \
  X(37, StopAllSE, 2, A(Int, 1, fadeOut))                                                                     \
  X(38, SetSEVolume, 2, A(Int, 0, channel) A(Int, 1, volume) A(Int, 2, time))                                 \
  X(39, SetSEPan, 2, A(Int, 0, channel) A(Int, 1, pan) A(Int, 2, time))                                       \
  X(40, StopAllSound, 2, A(Int, 1, fadeOut))                                                                  \
  X(41, PlayVoice, 2, VESK_TALK_PLAY_ARGS(A) A(Int, 4, repeat) A(Int, 5, second))                             \
  X(42, StopVoice, 2, A(Int, 0, channel) A(Int, 1, fadeOut) A(Int, 2, second))                                \
  X(43, StopAllVoice, 2, A(Int, 1, fadeOut))                                                                  \
  X(44, SetVoiceVolume, 2, A(Int, 0, channel) A(Int, 1, volume) A(Int, 2, time) A(Int, 3, second))            \
  X(45, SetVoicePan, 2, A(Int, 0, channel) A(Int, 1, pan) A(Int, 2, time) A(Int, 3, second))                  \
  X(46, MultiPlayBGM, 2, )                                                                                    \
  X(47, MultiPlaySE, 2, )                                                                                     \
  X(48, MultiPlayVoice, 2, A(Str, 0, list) A(Int, 0, channel) A(Int, 1, volume) A(Int, 2, pan))               \
  X(50, FlushCmd, 1, A(Int, 0, hold) A(Int, 1, red) A(Int, 2, green) A(Int, 3, blue) A(Int, 4, fadeOut)       \
                     A(Int, 5, fadeOutTime) A(Int, 6, fadeIn) A(Int, 7, fadeInTime) A(Int, 8, waitMode)       \
                     A(Int, 9, waitTime))                                                                     \
  X(51, BeginNoise, 2, )                                                                                      \
  X(52, EndNoise, 2, )                                                                                        \
  X(53, BeginShake, 2, A(Int, 0, kind) A(Int, 1, amplitude))                                                  \
  X(54, EndShake, 2, )                                                                                        \
  X(60, IsPlayView, 0, A(Branch, 0, branch))                                                                  \
  X(71, Zangeki, 2, A(Int, 0, kind) A(Int, 1, first) A(Int, 4, second))                                       \
  X(72, DelZangeki, 2, )                                                                                      \
  X(73, IsZangekiWait, 1, )                                                                                   \
  X(74, BeginMotionBlur, 2, A(Int, 0, strength))                                                              \
  X(75, EndMotionBlur, 2, A(Int, 0, frames))                                                                  \
  X(80, BeginFog, 2, )                                                                                        \
  X(81, EndFog, 2, )                                                                                          \
  X(82, BeginSand, 2, VESK_TALK_FALL_ARGS(A))                                                                 \
  X(83, EndSand, 2, )                                                                                         \
  X(84, BeginRain, 2, VESK_TALK_FALL_ARGS(A))                                                                 \
  X(85, EndRain, 2, )                                                                                         \
  X(86, BeginRainEx, 2, VESK_TALK_FALL_ARGS(A) A(Int, 3, centreX) A(Int, 4, centreY))                         \
  X(87, EndRainEx, 2, )                                                                                       \
  X(88, LoadSpriteAura, 2, VESK_TALK_SPRITE_ARGS(A) A(Int, 7, colourKind) A(Str, 0, file))                    \
  X(89, PushMessageLog, 2, A(Str, 0, speaker) A(Str, 1, text) A(Str, 2, voice) A(Int, 0, voiceVolume)         \
                           A(Int, 1, voicePan))                                                               \
  X(90, LoadScrollX, 2, A(Int, 0, layer) A(Int, 2, y) VESK_TALK_SCROLL_ARGS(A))                               \
  X(91, LoadScrollY, 2, A(Int, 0, layer) A(Int, 1, x) VESK_TALK_SCROLL_ARGS(A))                               \
  X(92, LoadSprite2, 2, VESK_TALK_PLACE_ARGS(A) A(Int, 4, drawMode) A(Str, 0, file))                          \
  X(93, LoadText, 2, VESK_TALK_SPRITE_ARGS(A) A(Int, 7, red) A(Int, 8, green) A(Int, 9, blue)                 \
                     A(Int, 10, shadowRed) A(Int, 11, shadowGreen) A(Int, 12, shadowBlue) A(Int, 13, face)    \
                     A(Int, 14, type) A(Int, 15, size) A(Str, 0, text))                                       \
  X(94, BeginNoise2, 2, A(Str, 0, picture))                                                                   \
  X(95, BeginParticle1, 2, A(Int, 0, layer) A(Int, 1, kind) A(Int, 2, speed) A(Int, 3, amount)                \
                           A(Int, 4, centreX) A(Int, 5, centreY) A(Int, 7, sway) A(Int, 8, direction)         \
                           A(Int, 9, spread) A(Str, 0, image0) A(Str, 1, image1) A(Str, 2, image2)            \
                           A(Str, 3, image3) A(Str, 4, image4))                                               \
  X(96, EndParticle1, 2, A(Int, 0, layer))                                                                    \
  X(97, LoadAnime2, 2, VESK_TALK_PLACE_ARGS(A) A(Int, 8, speed) A(Int, 10, drawMode) A(Int, 11, loop)         \
                       A(Str, 0, file))                                                                       \
  X(98, BeginWave, 2, A(Int, 0, layer) A(Int, 1, speed) A(Int, 2, frequency) A(Int, 3, amplitude))            \
  X(99, EndWave, 2, A(Int, 0, layer))                                                                         \
  X(100, BeginMovie, 2, A(Int, 3, layer) A(Str, 0, file))                                                     \
  X(101, EndMovie, 2, A(Int, 0, layer))
// clang-format on

// The groups of arguments several commands share (the same fields under the
// same names, so that one helper serves them all).
// Placement: alignment (0 at x, 1 centred, 2 left, 3 right of centre), x
// offset, y, and the layer.
#define VESK_TALK_PLACE_ARGS(A) A(Int, 0, alignment) A(Int, 1, x) A(Int, 2, y) A(Int, 3, layer)
// A placed layer that loads at once (mode 0) or fades in by its own motion (mode 1).
#define VESK_TALK_SPRITE_ARGS(A) VESK_TALK_PLACE_ARGS(A) A(Int, 4, mode) A(Int, 5, fadeKind) A(Int, 6, fadeTime)
#define VESK_TALK_PLAY_ARGS(A) \
  A(Int, 0, channel) A(Str, 0, file) A(Int, 1, volume) A(Int, 2, pan) A(Int, 3, fadeIn)
// Speed in thousandths of a pixel a frame, the scroll's draw mode and its rotation.
#define VESK_TALK_SCROLL_ARGS(A)                                                                        \
  A(Int, 3, speed) A(Int, 4, drawMode) A(Int, 10, angle) A(Int, 11, rotateCentreX) A(Int, 12, rotateCentreY) \
      A(Str, 0, file)
// Sand and rain: how the field turns, its speed and how many grains or drops.
#define VESK_TALK_FALL_ARGS(A) A(Int, 0, turn) A(Int, 1, speed) A(Int, 2, limit)

enum class TalkArgType { kInt, kStr, kBranch };

struct TalkArgInfo {
  TalkArgType type;
  int index;  // into ints, strings or branchIds of the record
  const char* name;
};

struct TalkCommandInfo {
  int code;
  const char* name;
  int result;  // 0: decided by the command (UpdateCg, IsPlayView)
  std::span<const TalkArgInfo> args;
};

namespace talk_command_args {
// One list per command, closed by an empty entry (so that a command without
// arguments still has one).
#define VESK_TALK_ARG_INFO(type, index, name) TalkArgInfo{TalkArgType::k##type, index, #name},
#define VESK_TALK_ARG_LIST(code, name, result, arguments) \
  inline constexpr TalkArgInfo k##name[] = {arguments TalkArgInfo{TalkArgType::kInt, -1, nullptr}};
VESK_TALK_COMMANDS(VESK_TALK_ARG_LIST, VESK_TALK_ARG_INFO)
#undef VESK_TALK_ARG_LIST
#undef VESK_TALK_ARG_INFO
}  // namespace talk_command_args

// Code 1 is a second code of Comment; it comes last, so that the name
// finds code 0.
inline constexpr TalkCommandInfo kTalkCommandTable[] = {
#define VESK_TALK_TABLE_ROW(code, name, result, arguments) \
  {code, #name, result,                                    \
   std::span<const TalkArgInfo>(talk_command_args::k##name, std::size(talk_command_args::k##name) - 1)},
#define VESK_TALK_NO_ARG(type, index, name)
    VESK_TALK_COMMANDS(VESK_TALK_TABLE_ROW, VESK_TALK_NO_ARG)
#undef VESK_TALK_NO_ARG
#undef VESK_TALK_TABLE_ROW
    {1, "Comment", 2, std::span<const TalkArgInfo>()},
};

// Null for a code without a command.
const TalkCommandInfo* FindTalkCommand(int code);
// By name, any case; null when unknown.
const TalkCommandInfo* FindTalkCommand(const std::string& name);
// An argument of a command by its name (exact case); null when it takes none of that name.
const TalkArgInfo* FindTalkArg(const TalkCommandInfo& command, std::string_view name);
// The argument of a command that a field of the record holds; null when none does.
const TalkArgInfo* FindTalkArg(const TalkCommandInfo& command, TalkArgType type, int index);
// The values a number argument means something at: volumes 0..100, pans
// -100..100, a sound channel 0..29 (a voice channel 0..28, the voice
// commands adding one). False for an argument without such a range.
bool TalkArgRange(const TalkCommandInfo& command, const TalkArgInfo& arg, int* low, int* high);

}  // namespace VeskGameSDK4th::GameLibrary
