/*
 * Keeps one game's strings, values, talk data and scene stack in memory and moves them to and from
 * a save file. Serialize is the single walk over that state: Save runs it on a writing archive and
 * Load on a reading one, so both directions share one field order. A load that fails ends in
 * Clear, which leaves an empty record instead of a partly read one. The last element of the scene
 * stack is the current scene.
 */
#include "talk/game_data.h"

#include <algorithm>
#include <atomic>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "talk/archive_list.h"
#include "talk/user_file_report.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::File::CArchive;
using VeskGameSDK4th::Base::File::IArchive;

namespace {

std::time_t SystemClock() { return std::time(nullptr); }

// Atomic, so the clock can be exchanged while another thread stamps a save; it never holds null,
// because SetClock turns null into SystemClock.
std::atomic<CGameData::Clock> g_Clock{&SystemClock};

}  // namespace

void CGameData::SetClock(Clock clock) { g_Clock.store(clock != nullptr ? clock : &SystemClock); }

CGameData::CGameData()
    : m_SenarioString(kSenarioStringCount),
      m_SystemString(kSystemStringCount),
      m_SenarioValue(kSenarioValueCount),
      m_SystemValue(kSystemValueCount),
      m_TalkData(std::make_unique<TalkManagerData>()) {
  Clear();
}

void CGameData::Clear() {
  m_Saved = false;
  m_Name.clear();
  // Empties the elements but keeps the table sizes, which Serialize and _Stamp rely on.
  for (std::string& s : m_SenarioString) s.clear();
  for (std::string& s : m_SystemString) s.clear();
  std::fill(m_SenarioValue.begin(), m_SenarioValue.end(), 0);
  std::fill(m_SystemValue.begin(), m_SystemValue.end(), 0);
  m_TalkData->Clear();
  m_SceneStack.clear();
}

// System values come before scenario values, while the strings go the
// other way round.
void CGameData::Serialize(IArchive& ar) {
  // This order is the file layout. No counts are written here for the four tables, so changing a
  // table's size shifts everything after it.
  ar.Serialize(m_Saved).Serialize(m_Name);
  for (auto& s : m_SenarioString) ar.Serialize(s);
  for (auto& s : m_SystemString) ar.Serialize(s);
  for (auto& v : m_SystemValue) ar.Serialize(v);
  for (auto& v : m_SenarioValue) ar.Serialize(v);
  ar.Serialize(*m_TalkData);
  SerializeList(ar, m_SceneStack, kMinSceneSize,
                [&](SCENE& s) { ar.Serialize(s.kind).Serialize(s.script).Serialize(s.label); });
}

namespace {

// A slot's choice snapshot is "saveNNNs.sav" beside its record, or its
// ".new" while a save of the slot waits to be finished.
bool IsChoiceSnapshot(const std::string& path) {
  // For "save012s.sav.new" end is 12 and the five characters from 7 are "s.sav"; "save012.sav"
  // ends in "2.sav" and is no snapshot.
  const std::size_t end = path.ends_with(".new") ? path.size() - 4 : path.size();
  return end >= 5 && path.compare(end - 5, 5, "s.sav") == 0;
}

void ReportDamaged(const std::string& path) {
  if (IsChoiceSnapshot(path))
    ReportDamagedUserFile("choice snapshot", path, "its slot loads without it");
  else
    ReportDamagedUserFile("saved game", path, "it cannot be loaded");
}

}  // namespace

bool CGameData::Load(const std::string& path) {
  CArchive ar(false);
  if (!ar.Load(path)) {
    std::string native;
    // A file that does not exist fails quietly; only one that is there but unreadable is reported.
    if (Base::File::ResolveExistingName(path, &native)) ReportDamaged(path);
    Clear();
    return false;
  }
  Serialize(ar);
  if (ar.IsFailed()) {
    DebugTrace("CGameData::Load() セーブデータが壊れています。[%s]", Base::File::TraceName(path).c_str());
    ReportDamaged(path);
    Clear();
    return false;
  }
  return true;
}

void CGameData::_Stamp() {
  const std::time_t now = g_Clock.load()();
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;  // the values stay
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
  const std::int32_t stamp[kStampValueCount] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                local.tm_hour,        local.tm_min,     local.tm_sec};
  std::copy(std::begin(stamp), std::end(stamp), m_SystemValue.begin() + kSystemStamp);
}

bool CGameData::Save(const std::string& path, bool stamp) {
  // Set before Serialize so that the written file carries the mark and the new stamp.
  m_Saved = true;
  if (stamp) _Stamp();
  CArchive ar(true);
  Serialize(ar);
  // The archive creates the folder of the path.
  return ar.Save(path);
}

void CGameData::Copy(const CGameData& other) {
  if (&other == this) return;
  m_SenarioString = other.m_SenarioString;
  m_SystemString = other.m_SystemString;
  m_SenarioValue = other.m_SenarioValue;
  m_SystemValue = other.m_SystemValue;
  m_Saved = other.m_Saved;
  m_Name = other.m_Name;
  m_TalkData->Copy(*other.m_TalkData);
  m_SceneStack = other.m_SceneStack;
}

void CGameData::PushScene(std::int32_t kind, const std::string& script, const std::string& label) {
  m_SceneStack.push_back(SCENE{kind, script, label});
}

void CGameData::SetCurrentScene(std::int32_t kind, const std::string& script, const std::string& label) {
  if (!m_SceneStack.empty()) m_SceneStack.pop_back();
  PushScene(kind, script, label);
}

// The pointer refers into the stack, so use it before the next change to the stack.
const CGameData::SCENE* CGameData::GetCurrentScene() const {
  return m_SceneStack.empty() ? nullptr : &m_SceneStack.back();
}

void CGameData::PopScene() {
  if (!m_SceneStack.empty()) m_SceneStack.pop_back();
}

}  // namespace VeskGameSDK4th::GameLibrary
