// The program-wide configuration and global save record: the player's
// settings, values and strings that outlive every save slot, the gallery,
// replay-room and sound-room tables with their seen and played flags, the
// read marks, and the objects to tell when settings change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "talk/config_slots.h"
#include "talk/script_read_checker.h"

namespace VeskGameSDK4th::GameLibrary {

class CConfigData;

class INotifyUpdateConfig {
 public:
  virtual void OnUpdateConfig(const CConfigData& config) = 0;
  virtual ~INotifyUpdateConfig() = default;
};

class CConfigData : public VeskGameSDK4th::Base::File::ISerialize {
 public:
  static constexpr int kGlobalValueCount = 10000;
  static constexpr int kGlobalStringCount = 1000;
  static constexpr int kCgViewSeenCount = 10000;
  // Gallery pages whose pictures the seen flags can hold (ids page * 1000 +
  // n): 0 to 9. The list reader skips the others.
  static constexpr int kCgViewPageCount = kCgViewSeenCount / 1000;
  static constexpr int kPlayViewRoomCount = 1000;
  static constexpr int kSoundViewPlayedCount = 1000;

  static constexpr const char* kConfigFile = "\\save\\cfg.sav";
  static constexpr const char* kReadFile = "\\save\\read.sav";

  // Gallery: one "#p" entry of the list with its pictures.
  struct CG_VIEW_ITEM {
    std::int32_t id = 0;  // page * 1000 + running number within equal pages
    std::string name;
    std::string altName;
  };
  struct CG_VIEW_ENTRY {
    std::int32_t page = 0;
    std::string thumbnail;  // fields 1 and 2 of the "#p" line
    std::string hover;
    std::vector<CG_VIEW_ITEM> items;
    std::string field3;
    std::string field4;
    int line = 0;  // of the "#p" line in the list, for messages
  };
  struct PLAY_VIEW_ROOM {
    std::int32_t index = 0;  // running number in file order
    std::int32_t number = 0;
    std::string thumbnail;
    std::string hover;
    std::int32_t value = 0;
    std::vector<std::int32_t> list;
  };
  // One line of the list: the sound file, the track button's image, the
  // track's picture, the button image's columns and rows and the column and
  // row of its five looks (normal, pointer over, checked, checked with
  // pointer over, disabled). A line with fewer fields leaves the rest empty
  // or 0; the game's own sound room reads only the file.
  struct SOUND_VIEW_ENTRY {
    std::string fileName;
    std::string buttonImage;
    std::string trackImage;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t cells[10] = {};
  };
  struct VOICE_TYPE_ENTRY {
    std::int32_t type = 0;
    std::vector<std::string> prefixes;
  };

  // Reads the four lists and the frame rate. Settings and values stay 0
  // until Reset or Load.
  CConfigData();
  ~CConfigData() override = default;
  CConfigData(const CConfigData&) = delete;
  CConfigData& operator=(const CConfigData&) = delete;

  // Settings, global values and strings, seen, room and played flags.
  void Serialize(VeskGameSDK4th::Base::File::IArchive& ar) override;

  void Reset();
  // "\save\cfg.sav" and the read marks under the user folder; Reset and
  // false when the configuration cannot be read. First the save folder is
  // recovered from a save cut short (save_slots::RecoverSaveFolder).
  bool Load();
  // The same without the save folder's recovery: for a read before or after
  // the application's own (the window's size, the script frame it holds), so
  // that a start recovers it once.
  bool LoadSettings();
  // Writes both; the result is that of "\save\cfg.sav".
  bool Save();
  void CopyTo(CConfigData& other) const;
  void UpdateScreenSize();

  void AddNotifyUpdateConfig(INotifyUpdateConfig* listener);
  void RemoveNotifyUpdateConfig(INotifyUpdateConfig* listener);
  void NotifyUpdateConfig();

  // Gallery.
  int GetCgViewCategoryNum() const;
  int GetCgViewCgNum(int page) const;
  const CG_VIEW_ENTRY* GetCgViewEntry(int page, int n) const;
  void SetCgViewSeen(const std::string& name);
  // Ids outside the seen flags read as unseen.
  bool IsCgViewSeen(int id) const;

  int GetPlayViewRoomNum(int number) const;

  // Sound room; positions past the table (or the played flags) give empty
  // names and unplayed.
  int GetSoundViewNum() const { return static_cast<int>(m_SoundView.size()); }
  std::string GetSoundViewFileName(int i) const;
  std::string GetSoundViewImageName(int i) const;
  std::string GetSoundViewButtonName(int i) const;
  // Null past the table.
  const SOUND_VIEW_ENTRY* GetSoundViewEntry(int i) const;
  void SetSoundViewPlayed(const std::string& name);
  bool IsSoundViewPlayed(int i) const;
  bool IsSoundViewNonePlayed() const;

  // The voice type of a voice file: the longest matching name prefix of the
  // voice-type list (the earlier entry on a tie), 0 when none matches.
  int GetVoiceType(const std::string& voiceFile) const;
  // The volume in percent of a voice type: config[100 + type] while that
  // lies among the settings, else 0 (silent). Types come from the list file
  // and from saved messages and can be any number.
  int GetVoiceTypeVolume(int type) const;

  const std::vector<CG_VIEW_ENTRY>& GetCgViewTable() const { return m_CgView; }
  // The gallery list the table was read from (for messages naming its lines).
  const std::string& GetCgViewListName() const { return m_CgViewList; }
  const std::vector<PLAY_VIEW_ROOM>& GetPlayViewRoomTable() const { return m_PlayViewRoom; }
  const std::vector<SOUND_VIEW_ENTRY>& GetSoundViewTable() const { return m_SoundView; }
  const std::vector<VOICE_TYPE_ENTRY>& GetVoiceTypeTable() const { return m_VoiceType; }

  // Saved.
  std::vector<std::int32_t> m_Config;
  std::vector<std::int32_t> m_GlobalValue;
  std::vector<std::string> m_GlobalString;
  std::vector<std::int32_t> m_CgViewSeen;
  std::vector<std::int32_t> m_PlayViewRoomFlag;
  std::vector<std::int32_t> m_SoundViewPlayed;
  // Not saved.
  std::int32_t m_ScreenWidth = 0;
  std::int32_t m_ScreenHeight = 0;
  std::int32_t m_Fps = 0;
  CScriptReadChecker m_ReadChecker;

  void _SetDefaultConfig();
  void _CheckSys1();

 private:
  void _ReadCgViewList();
  void _ReadPlayViewRoomList();
  void _ReadSoundViewList();
  void _ReadVoiceTypeList();

  std::vector<INotifyUpdateConfig*> m_Listeners;
  std::vector<CG_VIEW_ENTRY> m_CgView;
  std::string m_CgViewList;
  std::vector<PLAY_VIEW_ROOM> m_PlayViewRoom;
  std::vector<SOUND_VIEW_ENTRY> m_SoundView;
  std::vector<VOICE_TYPE_ENTRY> m_VoiceType;
};

}  // namespace VeskGameSDK4th::GameLibrary
