/*
 * Checks each line of the settings file against a fixed table of key names and traces what the
 * game would otherwise ignore or read as zero. The table and the numbered button names are joined
 * into one list, which serves both the exact lookup and the nearest-name suggestion. The check is
 * a single pass over the file that also marks which required keys turned up; those never seen are
 * reported once the pass ends. Nothing is changed or returned, so the game starts the same way
 * whatever is found.
 */
#include "app/settings_keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/debug_trace.h"
#include "base/script_reader.h"
#include "base/string_util.h"

namespace VeskGameSDK4th::App {

namespace {

// A key the game starts to read must be added here, or its line is reported as ignored. One that
// holds text must also satisfy IsTextKey, or its value is reported as not a number.
constexpr std::string_view kPlainKeys[] = {
    // The program and its window.
    "AppName", "DebugMode", "WindowWidth", "WindowHeight", "WindowTitle", "UserDataDirectory", "FPS", "DownLoadURL",
    // The script frame.
    "EntryPointScriptFilename", "TitleSceneScriptFilename", "SaveSmallImageSizeW", "SaveSmallImageSizeH",
    "PhaseWinPosX", "PhaseWinPosY", "#PhaseWinFilename",
    // The message window.
    "MsgWinFilename", "MsgWinPosX", "MsgWinPosY", "MsgWinShowType", "MsgWinSquareFilename", "MsgWinSquarePosX",
    "MsgWinSquarePosY", "MsgWinSquareMovement", "MsgWinButtonPlateFilename", "MsgWinButtonPlatePosX",
    "MsgWinButtonPlatePosY", "MsgWinButtonPlateBottomPosX", "MsgWinButtonPlateBottomPosY", "MsgWinButtonShowType",
    "MsgWinButtonPlateDisable", "MsgWinButtonPlatePlayViewFilename", "MsgWinButtonPlatePlayViewPosX",
    "MsgWinButtonPlatePlayViewPosY", "MsgWinButtonPlatePlayViewDisable", "MsgButtonDeclFilename",
    "MsgButtonPlayViewDeclFilename", "MsgWaitMarkFilename", "MsgWaitMarkPosX", "MsgWaitMarkPosY",
    "MsgWaitMarkPattern", "MsgWaitMarkSpeed", "MsgFont", "MsgFontType", "MsgFontSize", "MsgFontQuality",
    "MsgMaxCharNum", "MsgMaxLineNum", "MsgCharInterval", "MsgLineInterval", "MsgStringPosX", "MsgStringPosY",
    "MsgNamePosX", "MsgNamePosY", "MsgColorR", "MsgColorG", "MsgColorB", "MsgShadowColorR", "MsgShadowColorG",
    "MsgShadowColorB", "MsgShadowBright", "MsgNameColorR", "MsgNameColorG", "MsgNameColorB", "MsgLogColorR",
    "MsgLogColorG", "MsgLogColorB", "MsgLogShadowColorR", "MsgLogShadowColorG", "MsgLogShadowColorB",
    "MsgLogShadowBright",
    // The choices (and SelectButton1PosX to SelectButton9PosY below).
    "SelectPlateFilename", "SelectPlatePosX", "SelectPlatePosY", "SelectPlateDivideNum"};

// The keys read as text; MsgWaitMarkSpeed is a decimal number and every other
// known key an integer.
bool IsTextKey(std::string_view key) {
  constexpr std::string_view kFile = "Filename";
  // The length test comes first: for a shorter key such as "FPS" the unsigned subtraction would
  // wrap and substr would throw.
  if (key.size() >= kFile.size() && key.substr(key.size() - kFile.size()) == kFile) return true;
  return key == "AppName" || key == "WindowTitle" || key == "UserDataDirectory" || key == "DownLoadURL";
}

// Whether the value begins with a number as the game reads it: an integer
// ("%d", so "60fps" is 60) or, for the decimal key, a decimal.
bool ReadsAsNumber(const std::string& key, const std::string& value) {
  const char* text = value.c_str();
  char* end = nullptr;
  // A value like ".5" is a number to strtof, while strtol would consume nothing of it.
  if (key == "MsgWaitMarkSpeed") {
    static_cast<void>(std::strtof(text, &end));
  } else {
    static_cast<void>(std::strtol(text, &end, 10));
  }
  // The end pointer moves only when something was converted: "60fps" leaves it two characters on,
  // "fast" leaves it at the start. "0.5" passes for an integer key too, as strtol stops after the
  // 0.
  return end != text;
}

// Without these the story shows no text or no window: each one missing is
// worth a word even though the game still starts.
struct Required {
  const char* key;
  // Completes the warning in brackets after the key's name.
  const char* what;
};
constexpr Required kRequired[] = {
    {"WindowWidth", "the window's width in screen mode 0"},
    {"WindowHeight", "the window's height in screen mode 0"},
    {"MsgWinFilename", "the message window's picture"},
    {"MsgFontSize", "the message text's size"},
    {"MsgMaxCharNum", "the characters of a message line"},
    {"MsgMaxLineNum", "the lines of a message"},
};

const std::vector<std::string>& KnownKeys() {
  // Built on the first call and kept, so the reference handed out stays valid.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all(std::begin(kPlainKeys), std::end(kPlainKeys));
    // Adds 18 names, SelectButton1PosX, SelectButton1PosY and so on.
    for (int i = 1; i <= 9; ++i)
      for (const char* axis : {"X", "Y"}) all.push_back("SelectButton" + std::to_string(i) + "Pos" + axis);
    return all;
  }();
  return keys;
}

void Warn(int line, const std::string& text) {
  // The text quotes the file, so it goes in as an argument: a percent sign in a value is not taken
  // as a format.
  MakerTrace("vesk: warning: cfg/init.ini:%d: %s", line, text.c_str());
}

}  // namespace

bool IsKnownSettingKey(const std::string& key) {
  const auto& keys = KnownKeys();
  // The comparison is exact, letter case included: "windowwidth" is unknown.
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string NearestSettingKey(const std::string& key) { return Base::NearestName(key, KnownKeys()); }

void WarnAboutSettingKeys() {
  Base::CScriptReader reader;
  if (!reader.Open("cfg\\init.ini")) return;
  // Runs parallel to kRequired, index for index.
  std::array<bool, std::size(kRequired)> found{};
  bool inPhaseList = false;
  // The third field is there only to catch what follows a value.
  std::string fields[3];
  while (reader.ReadLine(fields, 3)) {
    const int line = reader.GetLineNumber();
    const std::string& key = fields[0];
    // The phase pictures' list: one file a line up to "##".
    if (inPhaseList) {
      // Lines in the list are file names and would fail the key test. Without a closing "##" the
      // rest of the file counts as list, and required keys in it as missing.
      if (key == "##") inPhaseList = false;
      continue;
    }
    // Tested before the known keys, which include this one: otherwise its empty value would be
    // warned about and the list's lines read as keys.
    if (key == "#PhaseWinFilename") {
      inPhaseList = true;
      continue;
    }
    // Caught before the lookup, which would suggest a nearest key for an empty name.
    if (key.empty()) {
      Warn(line, "the line starts with a tab or a comma, so its key reads as empty and the line is ignored (write "
                 "the key first)");
      continue;
    }
    if (!IsKnownSettingKey(key)) {
      Warn(line, "\"" + key + "\" is no key the game reads; it is ignored (the nearest key is " +
                     NearestSettingKey(key) + ")");
      continue;
    }
    // Marked before the value is looked at, so a required key without a value gets that warning
    // alone and is not also called missing.
    for (std::size_t i = 0; i < std::size(kRequired); ++i)
      if (key == kRequired[i].key) found[i] = true;
    // The user folder's value has a warning of its own.
    if (key == "UserDataDirectory") continue;
    // At most one warning a line, so the order matters: an empty value would also fail the number
    // test. "WindowWidth 1280 px" passes both and is reported for the "px".
    if (fields[1].empty()) {
      Warn(line, key + " has no value; it reads as empty (0)");
    } else if (!IsTextKey(key) && !ReadsAsNumber(key, fields[1])) {
      Warn(line, key + " \"" + fields[1] + "\" is not a number; it reads as 0");
    } else if (!fields[2].empty()) {
      Warn(line, key + " \"" + fields[1] + "\" is followed by \"" + fields[2] +
                     "\", which is not read (a value holds no blanks)");
    }
  }
  for (std::size_t i = 0; i < std::size(kRequired); ++i)
    if (!found[i])
      MakerTrace("vesk: warning: cfg/init.ini has no %s (%s); it reads as empty (0)", kRequired[i].key,
                 kRequired[i].what);
}

}  // namespace VeskGameSDK4th::App
