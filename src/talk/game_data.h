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
