// The frame's music room: the tracks of the sound-view table that the player
// has heard, as buttons on pages, played through a music sound of its own
// with play, pause, stop, previous, next, random and repeat, the chosen
// track's picture and a picture of the play state. Entering fades the talk
// sounds out; leaving fades the music out and the talk sounds back in. Its
// whole look comes from "cfg\SoundViewScene.ini". Its track list differs from
// the game's sound room (sound_view::CTrackList) on purpose, so they stay apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptframe/execute_scene.h"
#include "scriptframe/menus/menu_screen_kit.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::Base {
class CRandom;
}

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteSoundViewScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;

  static constexpr const char* kLayoutFile = "cfg\\SoundViewScene.ini";
  static constexpr int kMaxPlaces = 500;
  static constexpr int kPagePictures = 100;
  static constexpr int kSubPages = CMenuScreenKit::kPageTabCount;
  static constexpr int kButtonReturn = 8;
  static constexpr int kFirstCategoryButton = CMenuScreenKit::kFirstCategoryTab;
  static constexpr int kFirstSubPageButton = CMenuScreenKit::kFirstSubPageTab;
  static constexpr int kButtonPlay = 30;
  static constexpr int kButtonPause = 31;
  static constexpr int kButtonStop = 32;
  static constexpr int kButtonPrev = 33;
  static constexpr int kButtonNext = 34;
  static constexpr int kButtonRandom = 35;
  static constexpr int kButtonRepeat = 36;
  enum State { kStatePlay, kStatePause, kStateStop, kStateCount };
  static constexpr int kMusicFadeMilliseconds = 300;
  static constexpr int kTalkFadeMilliseconds = 1000;

  CExecuteSoundViewScene();
  ~CExecuteSoundViewScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override { _Walk(TaskWalk::kRestore); }
  void Suspend() override { _Walk(TaskWalk::kSuspend); }
  void Resume() override { _Walk(TaskWalk::kResume); }
  void OnRemove() override;

  void OnUpdateConfig(const CConfigData& config) override;

  void ShowCategory(int category);
  void ShowSoundPage(int subPage);
  void SelectTrack(int entry);
  void Play();
  void Pause();
  void Stop();
  // False when the file does not load (traced once per track and visit).
  bool PlayTrack(int entry);
  void SelectPrev();
  void SelectNext();
  void SetRandom(bool on);
  void SetRepeat(bool on);
  void Shuffle();

  // The generator every sound view shuffles with; a test seeds it.
  static VeskGameSDK4th::Base::CRandom& ShuffleRandom();
  static void SeedShuffle(std::uint32_t seed);

  static std::vector<LayoutKey> LayoutKeyTable();

  // For inspection.
  int PlacesPerPage() const { return m_Columns * m_Rows; }
  int SubPageCount() const;
  int TrackCount() const;
  bool IsHeard(int entry) const;
  POINT PlacePosition(int place) const;
  int GetCategory() const { return m_Category; }
  int GetSubPage() const { return m_SubPage; }
  int GetCurrentTrack() const { return m_CurrentTrack; }
  int GetShufflePosition() const { return m_ShufflePosition; }
  const std::vector<int>& GetShuffleOrder() const { return m_ShuffleOrder; }
  bool IsPlaying() const { return m_Playing; }
  bool IsPaused() const { return m_Paused; }
  bool IsRandom() const { return m_Random; }
  bool IsRepeat() const { return m_Repeat; }
  bool IsMusicFaded() const { return m_MusicFaded; }
  // The state picture Draw shows, -1 for none.
  int ShownState() const;
  CMenuScreenKit* GetKit() const { return m_pKit.get(); }
  CGameScript_ButtonSpriteTask* GetTrackButton(int place) const;
  CGameScript_DivideSpriteTask* GetStatePicture(int state) const;
  CGameScript_DivideSpriteTask* GetTrackPicture() const { return m_pTrackPicture.get(); }
  CGameScript_DivideSpriteTask* GetPagePicture(int index) const;
  VeskGameSDK4th::Base::CSoundEx& GetMusic() { return m_Music; }

 private:
  std::vector<LayoutKey> _LayoutKeys();
  const CConfigData& _Config() const;
  // The chosen track's buttons and picture, without touching the music.
  void _ShowTrack(int entry);
  // Plays the chosen track; when it does not load, moves on with repeat or
  // random (once around the table at most), else stops.
  void _PlayChosen();
  // The next heard entry from the current one in the playing order, -1 for none.
  int _StepHeard(int direction) const;
  int _FirstHeard(bool last) const;
  void _LoadPaused(int entry);
  bool _IsFailed(int entry) const;
  void _MarkFailed(int entry, const std::string& file);
  void _SetVolume();
  void _RunTrackButtons();
  void _RunCancelKey();
  void _RunBoxAnswers();
  void _RunNavigation();
  void _RunControls();
  void _FadeOutMusic();
  void _StartExit();
  void _FadeTalkSounds(bool in);
  void _Press(int index, bool down);
  void _Disable(int index);
  // The kit's tasks, then the screen's own.
  void _Walk(TaskWalk walk);

  int m_Columns = 0;
  int m_Rows = 0;
  POINT m_Origin{};
  POINT m_Step{};
  POINT m_PicturePosition{};
  std::unique_ptr<CMenuScreenKit> m_pKit;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pPagePictures[kPagePictures];
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_TrackButtons;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pStatePictures[kStateCount];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pTrackPicture;
  int m_Category = 0;
  int m_SubPage = 0;
  bool m_Playing = false;
  bool m_Repeat = false;
  bool m_Random = false;
  bool m_Paused = false;
  bool m_MusicFaded = false;
  int m_CurrentTrack = -1;
  int m_ShufflePosition = 0;
  std::vector<int> m_ShuffleOrder;
  // Tracks whose file did not load during this visit, traced once.
  std::vector<bool> m_Failed;
  VeskGameSDK4th::Base::CSoundEx m_Music;
  bool m_Listening = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
