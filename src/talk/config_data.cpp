#include "talk/config_data.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/clamp.h"
#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/initializer_script.h"
#include "base/path_util.h"
#include "base/script_reader.h"
#include "base/string_util.h"
#include "talk/save_slots.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::CInitializerScript;
using VeskGameSDK4th::Base::CScriptReader;
using VeskGameSDK4th::Base::StringToInt;
using VeskGameSDK4th::Base::File::CArchive;
using VeskGameSDK4th::Base::File::IArchive;

namespace {

struct ConfigDefault {
  int index;
  std::int32_t value;
};

constexpr ConfigDefault kDefaults[] = {
    {kConfigEffects, 1},
    {kConfigWaits, 1},
    {kConfigTextSpeed, 50},
    {kConfigAutoSpeed, 50},
    {kConfigWindowAlpha, 100},
    {kConfigMusicVolume, 60},
    {kConfigEffectVolume, 60},
    {kConfigVoiceVolume, 80},
    {kConfigWaitSpeed, 100},
    {kConfigShowHelp, 1},
    {kConfigConfirm, 1},
    {kConfigKept15, 2},
    {kConfigVoices, 1},
    {kConfigStopVoiceOnErase, 1},
    {kConfigStartWithLogo, 1},
    {kConfigScreenMode, -1},  // no screen mode chosen yet
    {kConfigSoundRoomVolume, 60},
};
constexpr int kVoiceTypeVolumeDefault = 100;  // voice types 0 to 98
constexpr std::int32_t kSubVoiceVolumeDefault = 80;

std::string UserPath(const char* name) {
  return VeskGameSDK4th::Base::CollapseBackslashes(VeskGameSDK4th::Base::GetUserDataDirectory() + name);
}

bool Exists(const std::string& name, bool folder) {
  std::string native;
  bool isFolder = false;
  return VeskGameSDK4th::Base::File::ResolveExistingName(name, &native, &isFolder) && isFolder == folder;
}

// A damaged settings file as it was found (its size and time), so that it is
// not read and reported again until it changes.
struct DamagedFile {
  std::string native;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
};
std::mutex g_DamagedLock;
std::optional<DamagedFile> g_Damaged;

std::optional<DamagedFile> Stamp(const std::string& native) {
  std::error_code ec;
  DamagedFile f{native, std::filesystem::file_size(native, ec), {}};
  if (ec) return std::nullopt;
  f.time = std::filesystem::last_write_time(native, ec);
  if (ec) return std::nullopt;
  return f;
}

bool IsKnownDamaged(const std::string& native) {
  const std::optional<DamagedFile> now = Stamp(native);
  std::lock_guard<std::mutex> lock(g_DamagedLock);
  return now && g_Damaged && g_Damaged->native == now->native && g_Damaged->size == now->size &&
         g_Damaged->time == now->time;
}

void NoteDamaged(const std::string& native) {
  std::optional<DamagedFile> now = Stamp(native);
  std::lock_guard<std::mutex> lock(g_DamagedLock);
  g_Damaged = std::move(now);
}

}  // namespace

CConfigData::CConfigData()
    : m_Config(kConfigCount),
      m_GlobalValue(kGlobalValueCount),
      m_GlobalString(kGlobalStringCount),
      m_CgViewSeen(kCgViewSeenCount),
      m_PlayViewRoomFlag(kPlayViewRoomCount),
      m_SoundViewPlayed(kSoundViewPlayedCount) {
  _CheckSys1();  // the gallery list depends on it
  _ReadCgViewList();
  _ReadPlayViewRoomList();
  _ReadSoundViewList();
  _ReadVoiceTypeList();
  m_Fps = CInitializerScript::GetInt("FPS");
}

void CConfigData::_SetDefaultConfig() {
  std::fill(m_Config.begin(), m_Config.end(), 0);
  for (const ConfigDefault& d : kDefaults) m_Config[d.index] = d.value;
  for (int t = 0; t < kConfigSubVoiceVolume - kConfigVoiceTypeVolume; ++t)
    m_Config[kConfigVoiceTypeVolume + t] = kVoiceTypeVolumeDefault;
  m_Config[kConfigSubVoiceVolume] = kSubVoiceVolumeDefault;
}

void CConfigData::Reset() {
  _SetDefaultConfig();
  std::fill(m_GlobalValue.begin(), m_GlobalValue.end(), 0);
  for (std::string& s : m_GlobalString) s.clear();
  std::fill(m_CgViewSeen.begin(), m_CgViewSeen.end(), 0);
  std::fill(m_PlayViewRoomFlag.begin(), m_PlayViewRoomFlag.end(), 0);
  std::fill(m_SoundViewPlayed.begin(), m_SoundViewPlayed.end(), 0);
  _CheckSys1();
  m_GlobalValue[kGlobalStarted] = 1;
}

// The alternative content sits beside the game's own data, in the game
// folder (not wherever the program was started from).
void CConfigData::_CheckSys1() {
  m_GlobalValue[kGlobalSys1] = 0;
  if (Exists("sys_1.pak", false) || Exists("sys_1", true)) m_GlobalValue[kGlobalSys1] |= 1;
}

void CConfigData::Serialize(IArchive& ar) {
  for (auto& v : m_Config) ar.Serialize(v);
  for (auto& v : m_GlobalValue) ar.Serialize(v);
  for (auto& s : m_GlobalString) ar.Serialize(s);
  for (auto& v : m_CgViewSeen) ar.Serialize(v);
  for (auto& v : m_PlayViewRoomFlag) ar.Serialize(v);
  for (auto& v : m_SoundViewPlayed) ar.Serialize(v);
}

bool CConfigData::Load() {
  // A save cut short by a kill is finished or undone before anything reads
  // the folder.
  save_slots::RecoverSaveFolder(save_slots::SaveFolder());
  return LoadSettings();
}

bool CConfigData::LoadSettings() {
  // The read marks are a file of their own: a damaged configuration must not
  // cost them (the next save would write empty marks over them).
  m_ReadChecker.Load(UserPath(kReadFile));
  const std::string path = UserPath(kConfigFile);
  std::string native;
  if (!VeskGameSDK4th::Base::File::ResolveExistingName(path, &native)) {
    Reset();  // the first start: nothing saved yet
    return false;
  }
  // The window, the game and the script frame each read the settings at
  // start: a damaged file is read and reported by the first of them only.
  if (IsKnownDamaged(native)) {
    Reset();
    return false;
  }
  CArchive ar(false);
  bool ok = ar.Load(path);
  if (ok) {
    Serialize(ar);
    ok = !ar.IsFailed();
  }
  if (!ok) {
    NoteDamaged(native);
    MakerTrace("vesk: warning: the saved settings %s are damaged; starting with the default settings",
               VeskGameSDK4th::Base::UserFileInWords(path).c_str());
    Reset();
    return false;
  }
  // A hand-edited or damaged file can hold any number in a setting.
  int first = -1, changed = 0;
  for (int slot = 0; slot < kConfigCount; ++slot) {
    const std::int32_t value = ClampConfigValue(slot, m_Config[slot]);
    if (value == m_Config[slot]) continue;
    if (changed++ == 0) first = slot;
    m_Config[slot] = value;
  }
  if (changed > 0)
    DebugTrace("CConfigData::Load() %d settings out of range, brought into it (the first: %d) [%s]", changed, first,
               path.c_str());
  _CheckSys1();
  return true;
}

bool CConfigData::Save() {
  VeskGameSDK4th::Base::CreateDirectoryTree(save_slots::SaveFolder());
  CArchive ar(true);
  Serialize(ar);
  const std::string readPath = UserPath(kReadFile);
  if (!m_ReadChecker.Save(readPath))
    DebugTrace("CConfigData::Save() 既読データを保存できません。[%s]", VeskGameSDK4th::Base::File::TraceName(readPath).c_str());
  return ar.Save(UserPath(kConfigFile));
}

void CConfigData::CopyTo(CConfigData& other) const {
  if (&other == this) return;
  other.m_Config = m_Config;
  other.m_GlobalValue = m_GlobalValue;
  other.m_GlobalString = m_GlobalString;
  other.m_CgViewSeen = m_CgViewSeen;
  other.m_PlayViewRoomFlag = m_PlayViewRoomFlag;
  other.m_SoundViewPlayed = m_SoundViewPlayed;
}

void CConfigData::UpdateScreenSize() {
  struct Mode {
    int mode, width, height;
  };
  static constexpr Mode kModes[] = {{0, 1280, 720},  {1, 1024, 576},  {2, 800, 450},
                                    {10, 1280, 960}, {11, 1024, 768}, {12, 800, 600}};
  for (const Mode& m : kModes) {
    if (m.mode != m_Config[kConfigScreenMode]) continue;
    m_ScreenWidth = m.width;
    m_ScreenHeight = m.height;
    break;
  }
  m_Fps = CInitializerScript::GetInt("FPS");
}

void CConfigData::AddNotifyUpdateConfig(INotifyUpdateConfig* listener) {
  if (listener == nullptr) return;
  if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
    m_Listeners.push_back(listener);
}

void CConfigData::RemoveNotifyUpdateConfig(INotifyUpdateConfig* listener) {
  m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void CConfigData::NotifyUpdateConfig() {
  // A listener may remove itself while it is told.
  const std::vector<INotifyUpdateConfig*> listeners = m_Listeners;
  for (INotifyUpdateConfig* l : listeners)
    if (std::find(m_Listeners.begin(), m_Listeners.end(), l) != m_Listeners.end()) l->OnUpdateConfig(*this);
}

// "#p page thumbnail hover field3 field4" opens an entry; each line up to "##"
// is a picture "x x name altName". Pictures are numbered on across entries of
// the same page. A page outside 0 to 9 could never be seen, and the gallery's
// walks step through every page up to the highest: its entry is skipped.
void CConfigData::_ReadCgViewList() {
  CScriptReader reader;
  const bool sys1 = (m_GlobalValue[kGlobalSys1] & 1) != 0;
  m_CgViewList = sys1 ? "sys_1\\cfg\\cg_view.ini" : "cfg\\cg_view.ini";
  if (!reader.Open(m_CgViewList)) return;
  std::string head[10];
  std::optional<std::int32_t> previousPage;
  std::int32_t counter = 0;
  while (reader.ReadLine(head, 10)) {
    if (head[0] != "#p") continue;
    CG_VIEW_ENTRY entry;
    entry.page = StringToInt(head[1]);
    entry.thumbnail = head[2];
    entry.hover = head[3];
    entry.field3 = head[4];
    entry.field4 = head[5];
    entry.line = reader.GetLineNumber();
    const bool kept = entry.page >= 0 && entry.page < kCgViewPageCount;
    if (!kept) {
      // The list is read again by every copy of the record: said once.
      std::string native;
      if (!Base::File::ResolveExistingName(m_CgViewList, &native)) native = m_CgViewList;
      if (FirstReportOf("gallery page\n" + native + ":" + std::to_string(entry.line)))
        MakerTrace("vesk: %s line %d: the gallery page %s lies outside 0 to %d; its pictures are skipped",
                   m_CgViewList.c_str(), entry.line, head[1].c_str(), kCgViewPageCount - 1);
    }
    // A skipped page still restarts the numbering, so the ids of the others
    // (the keys of the saved seen flags) stay as they were.
    if (previousPage != entry.page) counter = 0;
    previousPage = entry.page;
    std::string item[4];
    while (reader.ReadLine(item, 4) && item[0] != "##") {
      if (!kept) continue;
      // Wraps like the file's own int arithmetic would; ids outside the seen
      // flags are ignored where they are used.
      const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.page) * 1000u +
                                                static_cast<std::uint32_t>(counter));
      entry.items.push_back(CG_VIEW_ITEM{id, item[2], item[3]});
      ++counter;
    }
    if (!entry.items.empty()) m_CgView.push_back(std::move(entry));
  }
}

void CConfigData::_ReadPlayViewRoomList() {
  CScriptReader reader;
  if (!reader.Open("cfg\\play_view_room.ini")) return;
  std::string f[10];
  while (reader.ReadLine(f, 10)) {
    if (f[0] != "#p") continue;
    PLAY_VIEW_ROOM room;
    room.index = static_cast<std::int32_t>(m_PlayViewRoom.size());
    room.number = StringToInt(f[1]);
    room.thumbnail = f[2];
    room.hover = f[3];
    m_PlayViewRoom.push_back(std::move(room));
  }
}

void CConfigData::_ReadSoundViewList() {
  CScriptReader reader;
  if (!reader.Open("cfg\\sound_view.ini")) return;
  std::string f[15];
  while (reader.ReadLine(f, 15)) {
    SOUND_VIEW_ENTRY entry;
    entry.fileName = f[0];
    entry.buttonImage = f[1];
    entry.trackImage = f[2];
    entry.columns = StringToInt(f[3]);
    entry.rows = StringToInt(f[4]);
    for (int c = 0; c < 10; ++c) entry.cells[c] = StringToInt(f[5 + c]);
    m_SoundView.push_back(std::move(entry));
  }
}

// "#type n" opens an entry; each line up to "##" gives a name prefix.
void CConfigData::_ReadVoiceTypeList() {
  CScriptReader reader;
  if (!reader.Open("cfg\\voice_type.ini")) return;
  std::string f[4];
  std::optional<VOICE_TYPE_ENTRY> open;
  while (reader.ReadLine(f, 4)) {
    if (open) {
      if (f[0] == "##") {
        m_VoiceType.push_back(std::move(*open));
        open.reset();
      } else {
        open->prefixes.push_back(f[0]);
      }
    } else if (f[0] == "#type") {
      open.emplace();
      open->type = StringToInt(f[1]);
    }
  }
  if (open) m_VoiceType.push_back(std::move(*open));
}

int CConfigData::GetCgViewCategoryNum() const {
  if (m_CgView.empty()) return 1;
  std::int32_t highest = m_CgView.front().page;
  for (const CG_VIEW_ENTRY& e : m_CgView) highest = std::max(highest, e.page);
  return Base::ClampToInt(std::int64_t{highest} + 1);
}

int CConfigData::GetCgViewCgNum(int page) const {
  return static_cast<int>(
      std::count_if(m_CgView.begin(), m_CgView.end(), [page](const CG_VIEW_ENTRY& e) { return e.page == page; }));
}

const CConfigData::CG_VIEW_ENTRY* CConfigData::GetCgViewEntry(int page, int n) const {
  for (const CG_VIEW_ENTRY& e : m_CgView) {
    if (e.page != page) continue;
    if (n == 0) return &e;
    --n;
  }
  return nullptr;
}

void CConfigData::SetCgViewSeen(const std::string& name) {
  for (const CG_VIEW_ENTRY& e : m_CgView)
    for (const CG_VIEW_ITEM& item : e.items) {
      const std::string& key = item.altName.empty() ? item.name : item.altName;
      if (key == name && item.id >= 0 && item.id < kCgViewSeenCount) m_CgViewSeen[item.id] = 1;
    }
}

bool CConfigData::IsCgViewSeen(int id) const { return id >= 0 && id < kCgViewSeenCount && m_CgViewSeen[id] != 0; }

int CConfigData::GetPlayViewRoomNum(int number) const {
  return static_cast<int>(std::count_if(m_PlayViewRoom.begin(), m_PlayViewRoom.end(),
                                        [number](const PLAY_VIEW_ROOM& r) { return r.number == number; }));
}

std::string CConfigData::GetSoundViewFileName(int i) const {
  if (i < 0 || i >= GetSoundViewNum()) return std::string();
  return m_SoundView[i].fileName;
}

std::string CConfigData::GetSoundViewImageName(int i) const {
  if (i < 0 || i >= GetSoundViewNum()) return std::string();
  return m_SoundView[i].trackImage;
}

std::string CConfigData::GetSoundViewButtonName(int i) const {
  if (i < 0 || i >= GetSoundViewNum()) return std::string();
  return m_SoundView[i].buttonImage;
}

const CConfigData::SOUND_VIEW_ENTRY* CConfigData::GetSoundViewEntry(int i) const {
  if (i < 0 || i >= GetSoundViewNum()) return nullptr;
  return &m_SoundView[static_cast<std::size_t>(i)];
}

void CConfigData::SetSoundViewPlayed(const std::string& name) {
  const int n = std::min(GetSoundViewNum(), kSoundViewPlayedCount);
  for (int i = 0; i < n; ++i)
    if (m_SoundView[i].fileName == name) m_SoundViewPlayed[i] = 1;
}

bool CConfigData::IsSoundViewPlayed(int i) const {
  return i >= 0 && i < kSoundViewPlayedCount && i < GetSoundViewNum() && m_SoundViewPlayed[i] != 0;
}

bool CConfigData::IsSoundViewNonePlayed() const {
  const int n = std::min(GetSoundViewNum(), kSoundViewPlayedCount);
  for (int i = 0; i < n; ++i)
    if (m_SoundViewPlayed[i] != 0) return false;
  return true;
}

int CConfigData::GetVoiceType(const std::string& voiceFile) const {
  std::string folder, file;
  VeskGameSDK4th::Base::SplitPath(voiceFile, &folder, &file);
  int type = 0;
  std::size_t longest = 0;
  bool found = false;
  for (const VOICE_TYPE_ENTRY& e : m_VoiceType)
    for (const std::string& prefix : e.prefixes) {
      if (file.compare(0, prefix.size(), prefix) != 0) continue;
      if (!found || prefix.size() > longest) {
        found = true;
        longest = prefix.size();
        type = e.type;
      }
    }
  return type;
}

int CConfigData::GetVoiceTypeVolume(int type) const {
  const std::int64_t index = std::int64_t{kConfigVoiceTypeVolume} + type;
  if (index < 0 || index >= kConfigCount) return 0;
  return m_Config[static_cast<std::size_t>(index)];
}

}  // namespace VeskGameSDK4th::GameLibrary
