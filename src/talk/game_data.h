// The record of one save slot: the values and strings of one play-through,
// the talk scene's saved state and the stack of scenes entered by calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

// The named slots of a game-data record: its system values, system [i], its
// scenario values, scenario [i], and its system strings. Every reader and
// writer uses these names; a slot has one name and one meaning.
enum SystemSlot : int {
  // 0..5: year, month, day, hour, minute, second of the last stamped save.
  kSystemStamp = 0,
  // Number of the current route or episode group; global value
  // kGlobalGroupEntered + group is set when a game of it is restored; the
  // script frame shows the phase picture of this number on its talk window.
  kSystemGroup = 6,
  // 1 while the record is a snapshot taken at a choice.
  kSystemHasSnapshot = 90,
  // Inner kind of the talk scene to return to: 1 normal, 2 play view.
  kSystemTalkKind = 100,
  // Story position of the main game.
  kSystemStoryPosition = 101,
  // Number of choices the choice scene lays out (1 to 3).
  kSystemChoiceCount = 130,
  // The choice: before it, the number of columns of the choice sheet; after
  // the click, the index picked (from 0).
  kSystemChoice = 131,
  // + choice 0..2: column of that choice's cell in the choice sheet.
  kSystemChoiceCell = 140,
  // 200..299: accumulated values.
  kSystemTotals = 200,
  // 300..399: pending values, added to the accumulated ones at the end of
  // each script.
  kSystemPending = 300,
};

enum ScenarioSlot : int {
  // 1 when the game was started with the skip-title flag, else 0.
  kScenarioSkipTitle = 5000,
};

enum SystemStringSlot : int {
  // Picture file of the choice sheet.
  kSystemStringChoiceSheet = 100,
};

class CGameData : public VeskGameSDK4th::Base::File::ISerialize {
 public:
  static constexpr int kSenarioStringCount = 1000;
  static constexpr int kSystemStringCount = 10000;
  static constexpr int kSenarioValueCount = 10000;
  static constexpr int kSystemValueCount = 10000;
  // System values 0 to 5: year, month, day, hour, minute, second of the last
  // stamped save.
  static constexpr int kStampValueCount = 6;

  struct SCENE {
    std::int32_t kind = 0;
    std::string script;
    std::string label;
  };
  // Smallest stored size of a stack entry (two empty strings).
  static constexpr std::uint32_t kMinSceneSize = 12;

  // Where the stamp takes the time from; tests install a fixed clock.
  using Clock = std::time_t (*)();
  static void SetClock(Clock clock);  // nullptr: the system clock

  CGameData();
  ~CGameData() override = default;
  CGameData(const CGameData&) = delete;
  CGameData& operator=(const CGameData&) = delete;

  void Serialize(VeskGameSDK4th::Base::File::IArchive& ar) override;
  void Clear();
  // Cleared and false when the file is missing or damaged.
  bool Load(const std::string& path);
  // Sets the saved flag, stamps the local time when asked, and writes.
  bool Save(const std::string& path, bool stamp);
  void Copy(const CGameData& other);

  void PushScene(std::int32_t kind, const std::string& script, const std::string& label);
  // Replaces the last entry (or adds the first).
  void SetCurrentScene(std::int32_t kind, const std::string& script, const std::string& label);
  // The last entry, or null on an empty stack.
  const SCENE* GetCurrentScene() const;
  // Nothing on an empty stack.
  void PopScene();

  TalkManagerData& GetTalkData() { return *m_TalkData; }
  const TalkManagerData& GetTalkData() const { return *m_TalkData; }

  bool m_Saved = false;
  std::string m_Name;
  std::vector<std::string> m_SenarioString;
  std::vector<std::string> m_SystemString;
  std::vector<std::int32_t> m_SenarioValue;
  std::vector<std::int32_t> m_SystemValue;
  std::unique_ptr<TalkManagerData> m_TalkData;
  std::vector<SCENE> m_SceneStack;  // the last entry is the current scene

 private:
  void _Stamp();
};

}  // namespace VeskGameSDK4th::GameLibrary
