// The sound room: the music the game has played so far, as buttons in
// columns. The player picks a track, plays, pauses, stops, steps back and
// forth, and chooses to repeat one track, play on through the list or
// shuffle; a slider sets the room's own volume. Entering fades the game's
// music and the story's sounds out; leaving brings them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture.h"
#include "graphics/texture_multi.h"
#include "screens/sound_room/sound_view_tracks.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "screens/system/menu_bar.h"
#include "screens/system/system_screen_parts.h"
#include "sound/sound_ex.h"

// The scene is a task, driven through OnAdd, Update and Draw, and also implements IChangeWindow's
// pair of hooks. Which track comes next is decided by m_Tracks, which knows nothing of sound or
// pictures; the scene keeps the sound object, the buttons and the playing, paused and repeat flags
// around it. A change to the stepping order therefore belongs in CTrackList, not here.
class CSoundViewScene : public IGameTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  // The values serve as indices: GetControl passes its argument straight to m_ControlButtons, so
  // GetControl(kStop) is element 3. They have to run from 0 without gaps.
  enum Control { kPrevious = 0, kPause = 1, kPlay = 2, kStop = 3, kNext = 4, kPlayOn = 5, kShuffle = 6 };
  // Sizes both m_ControlButtons and m_ControlExplanations, so it must stay one above the highest
  // Control value: kShuffle is 6, hence 7.
  static constexpr int kControls = 7;
  static constexpr int kLooks = 5;
  static constexpr int kFadeMilliseconds = 500;
  static constexpr const char* kTitleMusic = "bgm\\bgm09.ogg";
  static constexpr const char* kTrackPanelFile = "obj\\g000_000.bmp";
  static constexpr const char* kTrackFile = "obj\\g000_001.bmp";
  static constexpr const char* kTitlePanelFile = "obj\\g001_000.bmp";
  static constexpr const char* kTitleFile = "obj\\g001_001.bmp";
  static constexpr const char* kSliderBaseFile = "obj\\g002_000.bmp";
  static constexpr const char* kSliderKnobFile = "obj\\g002_001.bmp";
  static constexpr const char* kSliderFillFile = "obj\\g002_002.bmp";
  static constexpr const char* kControlPanelFile = "obj\\g003_000.bmp";
  static constexpr const char* kControlFile = "obj\\g003_001.bmp";
  static constexpr const char* kExplanationFile = "obj\\g003_002.bmp";

  CSoundViewScene() = default;
  ~CSoundViewScene() override;
  CSoundViewScene(const CSoundViewScene&) = delete;
  CSoundViewScene& operator=(const CSoundViewScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  // The scene does nothing of its own when suspended or resumed, so its track, flags and slider
  // state stay as they were.
  void Suspend() override {}
  void Resume() override {}
  // Removal triggers no work in this class, so what must be released at the end is left to the
  // destructor and the members' own destructors.
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  // Seeds the shuffle's generator (tests); otherwise the clock seeds it at
  // the first shuffle.
  static void SeedShuffle(std::uint32_t seed);

  CMenuBar& GetMenuBar() { return m_MenuBar; }
  // Null as long as no window is held; the scene keeps ownership, so the pointer must not be
  // deleted or kept past the window's life.
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  CSystemScreenParts& GetParts() { return m_Parts; }
  // The index is not checked; it must lie in 0 to kControls - 1.
  VeskGameSDK4th::GameBase::CButton& GetControl(int i) { return m_ControlButtons[i]; }
  // Not checked either: a negative i becomes a huge size_t, and before the vector is filled no
  // index is valid.
  VeskGameSDK4th::GameBase::CButton& GetTrackButton(int i) { return m_TrackButtons[static_cast<size_t>(i)]; }
  const sound_view::CTrackList& GetTracks() const { return m_Tracks; }
  VeskGameSDK4th::Base::CSoundEx& GetSound() { return m_Sound; }
  // -1 while no track is current, so test it before using it as an index.
  int GetCurrentTrack() const { return m_Tracks.GetCurrent(); }
  bool IsPlaying() const { return m_Playing; }
  bool IsPaused() const { return m_Paused; }
  bool IsShuffle() const { return m_Tracks.IsShuffle(); }
  bool IsRepeatOne() const { return m_RepeatOne; }
  bool IsVolumeDragging() const { return m_Slider.IsDragging(); }
  bool IsLeavePending() const { return m_LeavePending; }
  bool IsBgmWasPlaying() const { return m_BgmWasPlaying; }
  // Leaving can be recorded in two places, the scene's own flag and the menu bar's; either one is
  // enough.
  bool IsLeaving() const { return m_bLeaving || m_MenuBar.m_Leaving; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  void _LoadImages();
  void _ReleaseImages();
  void _UpdateTrackButtons();
  void _Play();
  void _Pause();
  void _Stop();
  void _Next();
  void _Previous();
  void _AfterStep();
  void _SelectTrack(int track);
  void _SetShuffle(bool on);
  void _Shuffle();
  bool _PlayTrack(int track);
  void _CheckTrackEnd();
  void _Leave();
  void _UpdateSlider(float s);
  void _ControlAction(int i, bool on);

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CMenuBar m_MenuBar;
  CSystemScreenParts m_Parts;
  CTextureMulti m_ControlPanelImage;
  CTextureMulti m_ControlImage;
  VeskGameSDK4th::GameBase::CButton m_ControlButtons[kControls];
  CButtonManager m_ControlManager;
  CTextureMulti m_VolumeBaseImage;
  CTextureMulti m_VolumeFillImage;
  CTextureMulti m_VolumeKnobImage;
  CTextureMulti m_ControlExplanationImage;
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_ControlExplanations[kControls];
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_VolumeExplanation;
  int m_TrackCount = 0;
  CTextureMulti m_TrackPanelImage;
  CTextureMulti m_TrackImage;
  // Empty at construction, unlike the fixed control array, because the number of tracks is not a
  // compile-time constant.
  std::vector<VeskGameSDK4th::GameBase::CButton> m_TrackButtons;
  CButtonManager m_TrackManager;
  CTextureMulti m_TitlePanelImage;
  CTextureMulti m_TitleImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Titles;
  VeskGameSDK4th::Base::CSoundEx m_Sound;
  // Default-built with no tracks: until a list with a count is put here, GetCurrent gives -1 and
  // Next and Previous return false.
  sound_view::CTrackList m_Tracks;
  // Kept between frames, since a drag goes on after the pointer has left the slider's rectangle.
  sound_view::CSliderDrag m_Slider;
  // Starts out remembering volume 0, so the first volume other than 0 counts as a change.
  sound_view::CVolumeFollower m_VolumeFollower;
  bool m_Playing = false;
  bool m_Paused = false;
  bool m_BgmWasPlaying = false;
  // Repeating one track is the mode the room opens with.
  bool m_RepeatOne = true;
  bool m_LeavePending = false;
  bool m_bLeaving = false;
  bool m_bRegistered = false;
};
