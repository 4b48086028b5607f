/*
 * Runs the sound room: it plays the tracks the configuration marks as played, under control
 * buttons, track buttons and a volume slider. OnAdd silences the music and talk sounds, loads the
 * pictures and starts stopped; _Leave brings the sounds back. Each Update feeds input to the menu
 * bar, the question window and the button managers, then turns newly checked or unchecked buttons
 * into player actions. Those actions share m_Playing, m_Paused, m_RepeatOne and the track list,
 * and set the button checks to match. A window change rebuilds the pictures and derives the checks
 * from that same state.
 */
#include "screens/sound_room/sound_view_scene.h"

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"
#include "platform/win32/time.h"
#include "screens/app.h"
#include "screens/system/change_window_manager.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr int kControlX = 443;
constexpr int kControlY = 614;
constexpr int kControlPitch = 70;
constexpr int kExplanationX = 307;
constexpr int kExplanationY = 470;
constexpr int kVolumeExplanationX = 8;
// The explanation sheet is cut into eight equal columns: the controls use the first ones and the
// volume slider the last, column 7.
constexpr int kExplanationColumns = 8;
constexpr int kExplanationFrames = 15;
// The control buttons' explanation pictures: play and pause swap places.
constexpr int kControlExplanation[CSoundViewScene::kControls] = {0, 2, 1, 3, 4, 5, 6};

// Reports whether an earlier call was made, then counts the generator as seeded, even when given
// nullptr. A caller that gets false must therefore seed at once, as no later call will report it
// again. The generator outlives the scene, so its sequence carries on from one visit to the next.
VeskGameSDK4th::Base::CRandom& ShuffleRandom(bool* seeded) {
  static VeskGameSDK4th::Base::CRandom random;
  static bool isSeeded = false;
  if (seeded != nullptr) *seeded = isSeeded;
  isSeeded = true;
  return random;
}

void LoadImage(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const char* file) {
  texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void FadeTalkSounds(CApp& app, bool in) {
  for (VeskGameSDK4th::GameLibrary::CTalkManager* talk : {app.m_pTalkManager, app.m_pPlayViewTalkManager}) {
    if (talk == nullptr) continue;
    if (in)
      talk->FadeInAllSound(CSoundViewScene::kFadeMilliseconds);
    else
      talk->FadeOutAllSound(CSoundViewScene::kFadeMilliseconds);
  }
}

}  // namespace

// Seeding here keeps _Shuffle from seeding by the clock later, so the same seed gives a repeatable
// sequence of shuffles.
void CSoundViewScene::SeedShuffle(std::uint32_t seed) {
  bool seeded = false;
  ShuffleRandom(&seeded).SetSeed(seed);
}

CSoundViewScene::~CSoundViewScene() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  // OnAdd returns early without an owner, so the scene may never have been registered.
  if (m_bRegistered) CChangeWindowManager::GetInstance()->Remove(this);
}

void CSoundViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  CChangeWindowManager::GetInstance()->Add(this);
  m_bRegistered = true;
  // Must be read before the fade out below; _Leave uses it to decide whether the title music comes
  // back.
  m_BgmWasPlaying = app.m_BgmSound.IsPlay();
  app.m_BgmSound.FadeOut(kFadeMilliseconds);
  FadeTalkSounds(app, false);

  m_TrackCount = app.m_ConfigData.GetSoundViewNum();
  m_Tracks = sound_view::CTrackList(m_TrackCount);
  for (int i = 0; i < m_TrackCount; ++i) m_Tracks.SetPlayed(i, app.m_ConfigData.IsSoundViewPlayed(i));
  // The vector gets its full size before _LoadImages, because the track manager is given the
  // addresses of its elements. Resizing it afterwards would leave the manager with dangling
  // pointers.
  m_TrackButtons = std::vector<CButton>(static_cast<size_t>(m_TrackCount));
  m_RepeatOne = true;
  m_Tracks.SetShuffleMode(false);
  _LoadImages();
  _Stop();
  // Comes after _Stop, which checks the stop button: with no track played yet, the whole row has
  // to end up disabled.
  if (!m_Tracks.AnyPlayed())
    for (CButton& button : m_ControlButtons) button.SetDisable();
  _UpdateTrackButtons();
  // Arms _Leave, which restores the outside sounds once per visit.
  m_LeavePending = true;
}

// Serves both the opening of the screen and the return from a window change, so positions are
// worked out from the current scale each time. It sets up the buttons but not the player's checks;
// the caller has to put those on afterwards.
void CSoundViewScene::_LoadImages() {
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  m_MenuBar.OpenForScreen(&app, m_pConfirmationWindow, CMenuBar::kSoundView);
  m_Parts.Load(&app);

  LoadImage(m_ControlPanelImage, kControlPanelFile);
  LoadImage(m_ControlImage, kControlFile);
  LoadImage(m_ControlExplanationImage, kExplanationFile);
  const SIZE sheet = m_ControlExplanationImage.GetSize();
  // Whole-pixel division: a sheet 1000 wide gives columns of 125, and a remainder of up to 7
  // pixels at the right edge goes unused.
  const int column = sheet.cx / kExplanationColumns;
  for (int i = 0; i < kControls; ++i) {
    CButton& button = m_ControlButtons[i];
    // The first flag is set for pause, play-on and shuffle, the three buttons whose unchecking
    // Update also acts on.
    screen::MakeButton(button, &m_ControlImage, kControls, i, i == kPause || i == kPlayOn || i == kShuffle,
                       i == kPrevious || i == kNext);
    button.SetPosition(screen::Scaled(kControlX + kControlPitch * i, s), screen::Scaled(kControlY, s));
    screen::SetScaledHitRect(button, s);
    auto& explanation = m_ControlExplanations[i];
    explanation.SetTexture(&m_ControlExplanationImage);
    explanation.SetSourceRect(column * i, 0, column * (i + 1), sheet.cy);
    explanation.SetAlpha(255);
    explanation.SetMotionTime(kExplanationFrames);
    explanation.SetPosition(screen::Scaled(kExplanationX + kControlPitch * i, s), screen::Scaled(kExplanationY, s));
  }
  // Emptied first because this method runs again after a window change and must not add the same
  // buttons twice.
  m_ControlManager.Clear();
  for (int i = 0; i < kControls; ++i)
    m_ControlManager.Add(&m_ControlButtons[i], &m_ControlExplanations[kControlExplanation[i]]);

  LoadImage(m_TrackPanelImage, kTrackPanelFile);
  LoadImage(m_TrackImage, kTrackFile);
  m_TrackManager.Clear();
  for (int i = 0; i < m_TrackCount; ++i) {
    CButton& button = m_TrackButtons[static_cast<size_t>(i)];
    // No position is given here; _UpdateTrackButtons places the played tracks and moves the others
    // out of reach.
    screen::MakeButton(button, &m_TrackImage, m_TrackCount, i);
    m_TrackManager.Add(&button, nullptr);
  }
  LoadImage(m_TitlePanelImage, kTitlePanelFile);
  LoadImage(m_TitleImage, kTitleFile);
  // One column per track in a single row, so the track number is also the column Draw picks.
  m_Titles.Set(&m_TitleImage, m_TrackCount, 1);
  LoadImage(m_VolumeBaseImage, kSliderBaseFile);
  LoadImage(m_VolumeFillImage, kSliderFillFile);
  LoadImage(m_VolumeKnobImage, kSliderKnobFile);
  m_VolumeExplanation.SetTexture(&m_ControlExplanationImage);
  m_VolumeExplanation.SetSourceRect(column * 7, 0, column * 8, sheet.cy);
  m_VolumeExplanation.SetAlpha(255);
  m_VolumeExplanation.SetMotionTime(kExplanationFrames);
  m_VolumeExplanation.SetPosition(screen::Scaled(kVolumeExplanationX, s), screen::Scaled(kExplanationY, s));
  ActivateButtonManagers(&app, {&m_ControlManager, &m_TrackManager});
}

// Buttons, explanations and the title cells let go of their textures before the textures
// themselves are released, so none is left pointing at a released picture. Player state and the
// sound are untouched, which lets AfterChangeWindow carry on.
void CSoundViewScene::_ReleaseImages() {
  m_MenuBar.CloseQuestion(m_pConfirmationWindow);
  m_MenuBar.ReleaseImages();
  m_Parts.Release();
  DeactivateButtonManagers({&m_ControlManager, &m_TrackManager});
  for (CButton& button : m_ControlButtons) button.Release();
  for (CButton& button : m_TrackButtons) button.Release();
  for (auto& explanation : m_ControlExplanations) explanation.ReleaseTexture();
  m_VolumeExplanation.ReleaseTexture();
  m_Titles.Set(nullptr, m_TrackCount, 1);
  for (CTextureMulti* t : {&m_ControlPanelImage, &m_ControlImage, &m_VolumeBaseImage, &m_VolumeFillImage,
                           &m_VolumeKnobImage, &m_ControlExplanationImage, &m_TrackPanelImage, &m_TrackImage,
                           &m_TitlePanelImage, &m_TitleImage})
    t->Release();
}

void CSoundViewScene::BeforeChangeWindow() { _ReleaseImages(); }

// The pictures come back at the new size with the player's state as it was.
void CSoundViewScene::AfterChangeWindow() {
  if (m_owner == nullptr) return;
  _LoadImages();
  // The checks are rebuilt from the player's flags without calling _Play or _Stop, as those would
  // restart or fade the track that is sounding.
  if (!m_Tracks.AnyPlayed()) {
    for (CButton& button : m_ControlButtons) button.SetDisable();
  } else if (!m_Playing) {
    m_ControlButtons[kStop].SetCheck();
    m_ControlButtons[kPause].SetDisable();
  } else {
    // m_Playing stays true during a pause, so m_Paused has to tell the two apart.
    m_ControlButtons[m_Paused ? kPause : kPlay].SetCheck();
  }
  // Shuffle is tested first because m_RepeatOne is true while shuffling and says nothing about the
  // mode then. With neither mode on, the current track repeats and no mode button is checked.
  if (m_Tracks.IsShuffle())
    m_ControlButtons[kShuffle].SetCheck();
  else if (!m_RepeatOne)
    m_ControlButtons[kPlayOn].SetCheck();
  _UpdateTrackButtons();
}

void CSoundViewScene::Restore() {
  if (m_pConfirmationWindow) m_pConfirmationWindow->Restore();
}

// Brings the track buttons in line with the list: the current track is checked and other played
// ones are unchecked. It has to run after each change of the current track, and after the pictures
// are loaded.
void CSoundViewScene::_UpdateTrackButtons() {
  if (m_owner == nullptr) return;
  const float s = screen::DesignScale(m_owner);
  for (int i = 0; i < m_TrackCount; ++i) {
    CButton& button = m_TrackButtons[static_cast<size_t>(i)];
    if (m_Tracks.IsPlayed(i)) {
      const POINT at = sound_view::TrackPosition(i, m_TrackCount);
      button.SetPosition(screen::Scaled(at.x, s), screen::Scaled(at.y, s));
      screen::SetScaledHitRect(button, s);
      if (i == m_Tracks.GetCurrent())
        button.SetCheck();
      else
        button.ResetCheck();
    } else {
      // A track not yet played keeps its button and index, but both its picture and its hit area
      // go far off the screen, so the pointer cannot reach it.
      button.SetDisable();
      button.SetPosition(kPointerFarAway, kPointerFarAway);
      button.SetHitRect(kPointerFarAway, kPointerFarAway, kPointerFarAway, kPointerFarAway);
    }
  }
}

// Starts the current track or resumes a paused one. The checks are set first, and _Stop takes them
// back if nothing can be played.
void CSoundViewScene::_Play() {
  m_ControlButtons[kPlay].SetCheck();
  m_ControlButtons[kPause].ResetCheck();
  m_ControlButtons[kStop].ResetCheck();
  // With no track chosen, the first playable one is taken; a result still below 0 means there is
  // none.
  if (m_Tracks.GetCurrent() < 0) {
    m_Tracks.SetCurrent(m_Tracks.FirstPlayable());
    if (m_Tracks.GetCurrent() < 0) {
      _Stop();
      return;
    }
  }
  // m_Paused alone chooses resuming over loading, so whoever changes the track must clear it
  // first, as _AfterStep and _SelectTrack do through _Stop.
  if (m_Paused) {
    m_Sound.Replay();
  } else if (!_PlayTrack(m_Tracks.GetCurrent())) {
    _Stop();
    // The current track may have been chosen a few lines above, so its button needs refreshing
    // even though the load failed.
    _UpdateTrackButtons();
    return;
  }
  m_Playing = true;
  m_Paused = false;
  _UpdateTrackButtons();
}

// Pausing keeps m_Playing true and adds m_Paused. The pair reads false/false when stopped,
// true/false when sounding and true/true when paused. Without a running track the call falls back
// to _Stop, which resets the buttons.
void CSoundViewScene::_Pause() {
  if (!m_Playing) {
    _Stop();
    return;
  }
  m_ControlButtons[kPlay].ResetCheck();
  m_ControlButtons[kPause].SetCheck();
  m_ControlButtons[kStop].ResetCheck();
  m_Playing = true;
  m_Paused = true;
  m_Sound.Pause();
}

// Clears both flags but keeps the current track, so the next _Play loads that track anew instead
// of resuming it. Pause is disabled because there is nothing to hold.
void CSoundViewScene::_Stop() {
  m_ControlButtons[kPlay].ResetCheck();
  m_ControlButtons[kPause].SetDisable();
  m_ControlButtons[kStop].SetCheck();
  m_Playing = m_Paused = false;
  m_Sound.FadeOut(kFadeMilliseconds);
}

void CSoundViewScene::_Next() {
  if (!m_Tracks.Next()) return;
  _AfterStep();
}

void CSoundViewScene::_Previous() {
  if (!m_Tracks.Previous()) return;
  _AfterStep();
}

// A step while stopped only moves the selection. While playing or paused, _Stop comes first to
// clear m_Paused; otherwise _Play would resume the old track instead of loading the new one.
void CSoundViewScene::_AfterStep() {
  _UpdateTrackButtons();
  if (m_Playing) {
    _Stop();
    _Play();
  }
}

// Follows the same rule as _AfterStep: when stopped, the choice waits for the play button.
// Choosing a track while one is playing or paused starts the chosen one from a fresh load.
void CSoundViewScene::_SelectTrack(int track) {
  m_Tracks.SetCurrent(track);
  _UpdateTrackButtons();
  if (m_Playing || m_Paused) {
    _Stop();
    _Play();
  }
}

// Shuffle and play-on exclude each other, so either value of on clears play-on. Setting
// m_RepeatOne here does not hold a shuffled list on one track, because _CheckTrackEnd looks at the
// shuffle mode as well.
void CSoundViewScene::_SetShuffle(bool on) {
  if (on)
    m_ControlButtons[kShuffle].SetCheck();
  else
    m_ControlButtons[kShuffle].ResetCheck();
  m_Tracks.SetShuffleMode(on);
  _Shuffle();
  m_RepeatOne = true;
  m_ControlButtons[kPlayOn].ResetCheck();
}

void CSoundViewScene::_Shuffle() {
  bool seeded = false;
  VeskGameSDK4th::Base::CRandom& random = ShuffleRandom(&seeded);
  // The clock seeds the generator only if neither SeedShuffle nor an earlier shuffle has used it.
  if (!seeded) random.SetSeed(timeGetTime());
  m_Tracks.Shuffle(random);
}

// A file that cannot be loaded is left out for the rest of the visit, so the
// room neither loads it again every frame nor steps a track a frame.
bool CSoundViewScene::_PlayTrack(int track) {
  // A track that failed before is refused here without touching its file again; the callers answer
  // false by stopping.
  if (m_owner == nullptr || m_Tracks.IsFailed(track)) return false;
  const std::string file = m_owner->m_ConfigData.GetSoundViewFileName(track);
  if (!m_Sound.Load(file)) {
    if (m_Tracks.MarkFailed(track))
      DebugTrace("CSoundViewScene::_PlayTrack() track %d \"%s\" could not be loaded", track, file.c_str());
    return false;
  }
  // Set between loading and playing, so the track begins at the slider's level.
  m_Sound.SetVolumeLevel(sound_view::CVolumeFollower::Level(m_owner->m_ConfigData.m_Config[kConfigSoundRoomVolume]));
  m_Sound.Play(false, 0.0);
  return true;
}

// A track has ended when the player should be sounding but the sound is not. A paused track is
// silent too, so it is ruled out first.
void CSoundViewScene::_CheckTrackEnd() {
  if (!m_Playing || m_Paused || m_Sound.IsPlay()) return;
  // Repeating needs both tests, since m_RepeatOne is also true under shuffle. By default the track
  // is loaded and played again; in play-on or shuffle mode the list steps on.
  if (m_RepeatOne && !m_Tracks.IsShuffle()) {
    if (!_PlayTrack(m_Tracks.GetCurrent())) _Stop();
  } else {
    _Next();
  }
}

// Reached from the menu bar, where Update may call it on several frames, and from the cancel key.
// m_LeavePending lets the work run once, so the fades are not started over.
void CSoundViewScene::_Leave() {
  if (!m_LeavePending || m_owner == nullptr) return;
  CApp& app = *m_owner;
  m_Sound.FadeOut(kFadeMilliseconds);
  if (m_BgmWasPlaying) {
    app.m_BgmSound.Load(kTitleMusic);
    // The scale must be stored before the level is computed from it on the next line.
    app.m_VolumeScale = VeskGameSDK4th::Base::kVolumeScaleMenuMusic;
    app.m_BgmSound.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(app.m_ConfigData.m_Config[kConfigMusicVolume], app.m_VolumeScale));
    app.m_BgmSound.FadeIn(0, kFadeMilliseconds, 0.0);
  }
  FadeTalkSounds(app, true);
  m_LeavePending = false;
}

// Does nothing until there is both an owner and a question window. The menu bar and the question
// come first, as they may end the visit or block the controls; the player's buttons are handled
// last.
void CSoundViewScene::Update() {
  if (m_owner == nullptr || !m_pConfirmationWindow) return;
  CApp& app = *m_owner;
  CConfirmationWindow& question = *m_pConfirmationWindow;
  m_MenuBar.Update();
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  question.SetInput(decide, pointer.x, pointer.y);
  question.Update();
  // Must stand before the return below, or a scene change already under way would skip the
  // restoring of the sounds.
  if (m_MenuBar.m_Leaving) _Leave();
  m_Parts.GetEmblemSpin().Update(m_MenuBar.m_Selected);
  if (app.IsSceneChanging() || IsLeaving()) return;

  // While the question is open the managers are still updated, but with no key press and the
  // pointer far away, so the controls behind it do not answer.
  const bool idle = question.GetState() == CConfirmationWindow::kClosed;
  for (CButtonManager* manager : {&m_ControlManager, &m_TrackManager}) {
    if (idle)
      manager->SetInput(decide, pointer.x, pointer.y);
    else
      manager->SetInput(false, kPointerFarAway, kPointerFarAway);
    manager->Update();
  }
  // Runs whether or not the question is open, so tracks go on repeating or stepping behind it.
  _CheckTrackEnd();

  if (idle && app.m_VirtualKey.IsTrigger(kKeyCancel)) {
    // Cancel on a paused track resumes it and stays in the room; a second cancel then leaves.
    if (m_Paused) {
      _Play();
      return;
    }
    app.PlaySystemSound2();
    app.RequestReturnScene();
    screen::ConvertTitleReturn(&app);
    _Leave();
    m_bLeaving = true;
    return;
  }

  _UpdateSlider(screen::DesignScale(&app));

  for (int i = 0; i < kControls; ++i) {
    const CButton& button = m_ControlButtons[i];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      // The click sound and the action follow from the check changing in this frame, not from the
      // button being checked, so a held check does not repeat them.
      app.PlaySystemSound1();
      // Unchecking counts as a command only for the three toggles; the other buttons lose their
      // check as a side effect of other actions.
      _ControlAction(i, true);
    } else if (button.IsCheckOffNow() && (i == kPause || i == kPlayOn || i == kShuffle)) {
      app.PlaySystemSound2();
      _ControlAction(i, false);
    }
  }
  for (int i = 0; i < m_TrackCount; ++i) {
    const CButton& button = m_TrackButtons[static_cast<size_t>(i)];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      app.PlaySystemSound1();
      _SelectTrack(i);
    }
  }
}

// The flag on matters only to pause, play-on and shuffle. Unchecking pause goes to _Play, which
// finds m_Paused set and resumes.
void CSoundViewScene::_ControlAction(int i, bool on) {
  switch (i) {
    case kPrevious:
      _Previous();
      return;
    case kPause:
      if (on)
        _Pause();
      else
        _Play();
      return;
    case kPlay:
      _Play();
      return;
    case kStop:
      _Stop();
      return;
    case kNext:
      _Next();
      return;
    case kPlayOn:
      if (on)
        m_ControlButtons[kPlayOn].SetCheck();
      else
        m_ControlButtons[kPlayOn].ResetCheck();
      // Play-on is the opposite of repeating one track. Either way shuffle is switched off, so
      // switching play-on off leads back to repeating the current track.
      m_RepeatOne = !on;
      m_Tracks.SetShuffleMode(false);
      m_ControlButtons[kShuffle].ResetCheck();
      return;
    case kShuffle:
      if (on) {
        _SetShuffle(true);
      } else {
        // Ends in the same state as _SetShuffle(false), so a change to one belongs in the other.
        m_ControlButtons[kShuffle].ResetCheck();
        m_Tracks.SetShuffleMode(false);
        _Shuffle();
        m_RepeatOne = true;
        m_ControlButtons[kPlayOn].ResetCheck();
      }
      return;
    default:
      return;
  }
}

// The volume is a reference into the configuration, so dragging writes the setting directly. The
// sound follows through the Changed test, which therefore also picks up a change made elsewhere.
// As that test comes before the slider is read, a drag is heard from the next frame on.
void CSoundViewScene::_UpdateSlider(float s) {
  CApp& app = *m_owner;
  int& volume = app.m_ConfigData.m_Config[kConfigSoundRoomVolume];
  const RECT rect = sound_view::SliderRect(m_VolumeBaseImage.GetSize(), s);
  if (m_VolumeFollower.Changed(volume)) m_Sound.SetVolumeLevel(sound_view::CVolumeFollower::Level(volume));
  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  // The right and bottom edges are outside: with left 100 and right 200, x 199 is in and x 200 is
  // not.
  const bool inside =
      pointer.x >= rect.left && pointer.x < rect.right && pointer.y >= rect.top && pointer.y < rect.bottom;
  if (inside) {
    if (!m_VolumeExplanation.IsMoved()) m_VolumeExplanation.Play();
  } else {
    m_VolumeExplanation.PlayReverse();
  }
  m_VolumeExplanation.Update();
  const int level = m_Slider.Update(app.m_VirtualKey.IsTrigger(kKeyDecide), app.m_Mouse.IsPushL(), pointer, rect, s);
  // A negative level means the slider gives no new value, so the setting stays as it is.
  if (level >= 0) volume = level;
}

// Draws from back to front: background and emblem, the panels with their contents, the menu bar,
// then the band and frame, with the question window on top. Moving a call changes what covers
// what.
void CSoundViewScene::Draw() {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = screen::BeginScreenDraw(m_owner);
  if (device == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const D3DMATRIX matrix = screen::ScaleMatrix(s);
  constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
  const int volume = app.m_ConfigData.m_Config[kConfigSoundRoomVolume];

  m_Parts.DrawBackground(s);
  m_Parts.DrawFilter(s);
  m_Parts.DrawEmblem(CMenuBar::kSoundView, s);
  m_TrackPanelImage.DrawTransform(matrix, 15.0f, 93.0f, kWhite);
  m_TrackManager.DrawButtonsMatrix(matrix);

  m_VolumeBaseImage.DrawTransform(matrix, static_cast<float>(sound_view::kSliderX),
                                  static_cast<float>(sound_view::kSliderY), kWhite);
  const SIZE fill = m_VolumeFillImage.GetSize();
  // The filled part is cut to the width that matches the volume; at 0 there is nothing to draw.
  const int shown = sound_view::FillWidth(volume, fill.cx);
  if (shown > 0)
    m_VolumeFillImage.DrawTransformAt(matrix, static_cast<float>(sound_view::kFillX),
                                      static_cast<float>(sound_view::kFillY), 0.0f, 0.0f,
                                      static_cast<float>(shown), static_cast<float>(fill.cy), kWhite);
  m_VolumeKnobImage.DrawTransform(matrix, sound_view::KnobX(volume), static_cast<float>(sound_view::kKnobY), kWhite);
  if (app.m_ConfigData.m_Config[kConfigShowHelp] != 0) m_VolumeExplanation.DrawMatrix(matrix);

  m_TitlePanelImage.DrawTransform(matrix, 283.0f, 495.0f, kWhite);
  // These coordinates are multiplied by the scale here, unlike the plain design positions given to
  // DrawTransform. At a scale of 1.5 the title goes to (498, 766.5). A current track below 0 means
  // none is chosen, and the panel stays empty.
  if (m_Tracks.GetCurrent() >= 0)
    m_Titles.DrawCellMatrix(matrix, 332.0f * s, 511.0f * s, kWhite, m_Tracks.GetCurrent(), 0);

  m_ControlPanelImage.DrawTransform(matrix, 397.0f, 591.0f, kWhite);
  // The manager leaves the explanations out when they are switched off.
  m_ControlManager.DrawMatrix(matrix, kWhite);

  m_MenuBar.Draw(matrix);
  // Linear filtering covers the band, the frame and the question window; point filtering is set
  // again at the end for whatever is drawn next.
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  m_Parts.DrawBand(s);
  m_Parts.DrawFrame(s);
  if (m_pConfirmationWindow) m_pConfirmationWindow->Draw();
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Must match the pictures _LoadImages loads, plus the title music _Leave loads. The track files
// are not listed, as their names come from the configuration.
std::vector<std::string> CSoundViewScene::FixedFiles() {
  return {kTrackPanelFile, kTrackFile,        kTitlePanelFile, kTitleFile,       kSliderBaseFile, kSliderKnobFile,
          kSliderFillFile, kControlPanelFile, kControlFile,    kExplanationFile, kTitleMusic};
}
