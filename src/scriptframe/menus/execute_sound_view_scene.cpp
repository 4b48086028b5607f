/*
 * Runs a screen where heard tracks appear as buttons in a paged grid and one chosen track plays
 * through m_Music. OnAdd builds the kit first, since the layout handlers load into it, then shows
 * page 0 and puts the controls in their stopped state. Update advances the pictures, handles a
 * finished track, then polls the buttons and passes clicks on to SelectTrack, Play and the other
 * public methods. Those methods share m_CurrentTrack, m_Playing and m_Paused, and keep the pressed
 * buttons in step with them. The ways off the screen go through _FadeOutMusic, which also ends
 * automatic play.
 */
#include "scriptframe/menus/execute_sound_view_scene.h"

#include <algorithm>
#include <string>

#include "base/debug_trace.h"
#include "base/random.h"
#include "base/system_util.h"
#include "platform/win32/time.h"
#include "graphics/draw_frame.h"
#include "scriptframe/game_frame_with_script.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

constexpr int kTransition = 1;
constexpr int kTransitionFrames = 20;

// The middle number is the index under which the button is polled: 8 is kButtonReturn and 30 to 36
// run from kButtonPlay to kButtonRepeat. A change here needs the same change in the header's
// constants.
constexpr auto kButtons = WithMenuNavigationRows({
    {"#button_return", 8, 4}, {"#button_play", 30, 3}, {"#button_pause", 31, 3}, {"#button_stop", 32, 3},
    {"#button_prev", 33, 4}, {"#button_next", 34, 4}, {"#button_random", 35, 5}, {"#button_repeat", 36, 5},
    {"#button_init", 0, 3},
});

// In the order of the State enum, because _LayoutKeys picks the name by the state's number.
constexpr const char* kStateKeys[] = {"#state_play", "#state_pause", "#state_stop"};

MenuScreenOptions KitOptions() {
  MenuScreenOptions options;
  options.silentFirst = CExecuteSoundViewScene::kButtonPlay;
  options.silentLast = CExecuteSoundViewScene::kButtonRepeat;
  return options;
}

}  // namespace

CExecuteSoundViewScene::CExecuteSoundViewScene() = default;

// OnRemove may have run before this. Running it again does no harm: the pointers are already empty
// and m_Listening is false, so the config listener is not removed twice.
CExecuteSoundViewScene::~CExecuteSoundViewScene() { OnRemove(); }

Base::CRandom& CExecuteSoundViewScene::ShuffleRandom() {
  // Made at its first use, seeded from the clock unless a test seeded it.
  static Base::CRandom random = [] {
    Base::CRandom r;
    r.SetSeed(timeGetTime());
    return r;
  }();
  return random;
}

// The generator's first use seeds it from the clock, and this seed then replaces that one, so the
// result is repeatable even when this is the first call.
void CExecuteSoundViewScene::SeedShuffle(std::uint32_t seed) { ShuffleRandom().SetSeed(seed); }

// Needs an owner. TrackCount and IsHeard test for one before they call this; other callers must be
// sure of it themselves.
const GameLibrary::CConfigData& CExecuteSoundViewScene::_Config() const { return m_owner->m_ConfigData; }

int CExecuteSoundViewScene::TrackCount() const { return m_owner != nullptr ? _Config().GetSoundViewNum() : 0; }

bool CExecuteSoundViewScene::IsHeard(int entry) const {
  return m_owner != nullptr && _Config().IsSoundViewPlayed(entry);
}

// Rounds up, so a partly filled last page counts: 45 tracks on 20 places give (45 + 19) / 20 = 3
// pages. An empty table or an empty grid still counts as one page.
int CExecuteSoundViewScene::SubPageCount() const {
  const int places = PlacesPerPage();
  if (places <= 0) return 1;
  return std::max(1, (TrackCount() + places - 1) / places);
}

POINT CExecuteSoundViewScene::PlacePosition(int place) const {
  if (m_Rows <= 0) return m_Origin;
  // Places run down a column before moving right. With 5 rows, place 7 lies in column 7 / 5 = 1
  // and row 7 % 5 = 2.
  return {m_Origin.x + place / m_Rows * m_Step.x, m_Origin.y + place % m_Rows * m_Step.y};
}

// Paused is tested first because Pause leaves m_Playing as it was, so both flags can be true
// together. Before a track is chosen the result is -1, for which GetStatePicture returns null and
// Draw shows no state.
int CExecuteSoundViewScene::ShownState() const {
  if (m_Paused) return kStatePause;
  if (m_Playing) return kStatePlay;
  return m_CurrentTrack >= 0 ? kStateStop : -1;
}

CGameScript_ButtonSpriteTask* CExecuteSoundViewScene::GetTrackButton(int place) const {
  return place >= 0 && place < static_cast<int>(m_TrackButtons.size())
             ? m_TrackButtons[static_cast<std::size_t>(place)].get()
             : nullptr;
}

CGameScript_DivideSpriteTask* CExecuteSoundViewScene::GetStatePicture(int state) const {
  return state >= 0 && state < kStateCount ? m_pStatePictures[state].get() : nullptr;
}

CGameScript_DivideSpriteTask* CExecuteSoundViewScene::GetPagePicture(int index) const {
  return index >= 0 && index < kPagePictures ? m_pPagePictures[index].get() : nullptr;
}

std::vector<LayoutKey> CExecuteSoundViewScene::LayoutKeyTable() {
  // The probe has no kit, so _LayoutKeys builds the table without touching the frame or loading a
  // picture.
  CExecuteSoundViewScene probe;
  return GrammarOnly(probe._LayoutKeys());
}

std::vector<LayoutKey> CExecuteSoundViewScene::_LayoutKeys() {
  // Without a kit (for checking the grammar alone) the entries do nothing.
  const bool live = m_pKit != nullptr && m_owner != nullptr;
  std::vector<LayoutKey> keys;
  keys.push_back({"#page_sound", LayoutLines(4), [this, live](const CLayoutEntry& e) {
                    if (!live) return;
                    // Negative sizes become 0, which leaves the page without places. The limit is
                    // tested below by dividing kMaxPlaces by the rows, so that huge values from
                    // the layout are not multiplied past the range of int.
                    m_Columns = std::max(0, e.Int(0, 0));
                    m_Rows = std::max(0, e.Int(0, 1));
                    if (m_Columns == 0 || m_Rows == 0) {
                      DebugTrace("%s line %d: a grid of %d x %d places shows no tracks", e.GetFile().c_str(),
                                 e.LineNumber(0), m_Columns, m_Rows);
                    } else if (m_Columns > kMaxPlaces / m_Rows) {
                      // Places fill columns first, so whole columns are cut.
                      DebugTrace("%s line %d: %d x %d places are more than %d; cut to %d columns", e.GetFile().c_str(),
                                 e.LineNumber(0), m_Columns, m_Rows, kMaxPlaces, kMaxPlaces / m_Rows);
                      // Above 500 rows the quotient would be 0 columns, so the rows are cut first:
                      // 3 x 600 becomes 1 x 500. With fewer rows just the columns shrink: 40 x 20
                      // becomes 25 x 20.
                      if (m_Rows > kMaxPlaces) m_Rows = kMaxPlaces;
                      m_Columns = kMaxPlaces / m_Rows;
                    }
                    m_Origin = e.Point(1);
                    m_Step = e.Point(2);
                    m_PicturePosition = e.Point(3);
                  }});
  if (live) {
    // PictureKey is called on the kit object itself, so without a kit a plain entry with no
    // handler takes its place.
    keys.push_back(m_pKit->PictureKey("#object"));
  } else {
    keys.push_back({"#object", LayoutLines(4), nullptr});
  }
  for (int state = 0; state < kStateCount; ++state)
    keys.push_back({kStateKeys[state], LayoutLines(4), [this, live, state](const CLayoutEntry& e) {
                      if (!live) return;
                      m_pStatePictures[state] = LoadLayoutPicture(&m_owner->m_TexturePool, e, 0, 255);
                    }});
  keys.push_back(CMenuScreenKit::PagePictureKey(m_pKit.get(), m_pPagePictures));
  CMenuScreenKit::AddButtonKeys(m_pKit.get(), kButtons, keys);
  CMenuScreenKit::AddPageTabKeys(m_pKit.get(), keys);
  return keys;
}

void CExecuteSoundViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CGameFrameWithScript& frame = *m_owner;
  frame.AddNotifyUpdateConfig(this);
  m_Listening = true;
  // Must come before _LayoutKeys, which decides by the kit's presence whether its handlers do
  // anything.
  m_pKit = std::make_unique<CMenuScreenKit>(&frame, KitOptions());
  m_pKit->Build();
  // One button for every possible place, whatever grid the layout asks for. ShowSoundPage then
  // loads and releases images in these same objects and creates none.
  for (int k = 0; k < kMaxPlaces; ++k)
    m_TrackButtons.push_back(std::make_unique<CGameScript_ButtonSpriteTask>(&frame.m_TexturePool));
  // Sized to the table so that every valid entry has a mark, and cleared so that a new visit tries
  // the files again.
  m_Failed.assign(static_cast<std::size_t>(TrackCount()), false);
  if (!CLayoutReader::Read(kLayoutFile, _LayoutKeys())) return;
  Shuffle();
  _Press(CMenuScreenKit::kButtonGotoSoundView, true);
  ShowCategory(0);
  Stop();
  _FadeTalkSounds(false);
  // With nothing heard there is nothing to page through or play, so the tabs and the buttons from
  // play to repeat are disabled. This comes last because ShowCategory and Stop above set the state
  // of the same buttons.
  if (_Config().IsSoundViewNonePlayed()) {
    for (int j = 0; j < kSubPages; ++j) _Disable(kFirstCategoryButton + j);
    for (int j = 0; j < kSubPages; ++j) {
      _Disable(kFirstSubPageButton + j);
      if (CGameScript_ButtonSpriteTask* b = m_pKit->GetButton(kFirstSubPageButton + j)) b->Release();
    }
    for (int i = kButtonPlay; i <= kButtonRepeat; ++i) _Disable(i);
  }
}

void CExecuteSoundViewScene::OnRemove() {
  m_pKit.reset();
  for (auto& picture : m_pPagePictures) picture.reset();
  for (auto& picture : m_pStatePictures) picture.reset();
  m_pTrackPicture.reset();
  m_TrackButtons.clear();
  if (m_Listening && m_owner != nullptr) m_owner->RemoveNotifyUpdateConfig(this);
  m_Listening = false;
}

void CExecuteSoundViewScene::_Press(int index, bool down) {
  if (!m_pKit) return;
  if (CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(index)) {
    if (down) {
      button->PushDown();
    } else {
      button->PushUp();
    }
  }
}

void CExecuteSoundViewScene::_Disable(int index) {
  if (!m_pKit) return;
  if (CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(index)) button->Disable();
}

void CExecuteSoundViewScene::_FadeTalkSounds(bool in) {
  // The frame is asked for two talk managers, one for each value of replay, and either may be
  // null.
  for (bool replay : {false, true}) {
    GameLibrary::CTalkManager* talk = m_owner->GetTalkManager(replay);
    if (talk == nullptr) continue;
    if (in) {
      talk->FadeInAllSound(kTalkFadeMilliseconds);
    } else {
      talk->FadeOutAllSound(kTalkFadeMilliseconds);
    }
  }
}

// Tabs below the page count are let up and lit, the rest disabled and darkened: with 3 pages, tabs
// 0 to 2 stay usable. This has to precede ShowSoundPage, which leaves disabled tabs alone. The
// category itself selects the page picture; the track list is the same in each.
void CExecuteSoundViewScene::ShowCategory(int category) {
  if (!m_pKit) return;
  const int pages = SubPageCount();
  for (int j = 0; j < kSubPages; ++j) _Press(kFirstCategoryButton + j, j == category);
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(kFirstSubPageButton + j);
    if (button == nullptr) continue;
    if (j < pages) {
      button->PushUp();
      button->SetBright(255);
    } else {
      button->Disable();
      button->SetBright(0);
    }
  }
  m_Category = category;
  ShowSoundPage(0);
}

void CExecuteSoundViewScene::ShowSoundPage(int subPage) {
  if (!m_pKit || subPage < 0) return;
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = m_pKit->GetButton(kFirstSubPageButton + j);
    if (button != nullptr && !button->IsDisable()) _Press(kFirstSubPageButton + j, j == subPage);
  }
  m_SubPage = subPage;
  // A sub page past the ten buttons has no picture of its own.
  const int shown = subPage < kSubPages ? m_Category * 10 + subPage : -1;
  for (int i = 0; i < kPagePictures; ++i)
    if (m_pPagePictures[i]) m_pPagePictures[i]->SetBright(i == shown ? 255 : 0);
  // Released before the loop, since places that are unheard or past the end of the table are
  // skipped there and would otherwise keep the previous page's image.
  for (auto& button : m_TrackButtons) button->Release();
  const int places = PlacesPerPage();
  const int count = TrackCount();
  for (int j = 0; j < places && j < static_cast<int>(m_TrackButtons.size()); ++j) {
    // With 20 places, place 3 of sub page 2 is track 43. An unheard track leaves its place empty
    // instead of moving later ones up, because _RunTrackButtons turns a place back into a track by
    // this same sum.
    const int entry = subPage * places + j;
    if (entry >= count) break;
    if (!IsHeard(entry)) continue;
    const CConfigData::SOUND_VIEW_ENTRY& e = *_Config().GetSoundViewEntry(entry);
    CGameScript_ButtonSpriteTask& button = *m_TrackButtons[static_cast<std::size_t>(j)];
    const std::int32_t* c = e.cells;
    if (!button.Load(0, e.buttonImage, true, e.columns, e.rows, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                     c[9])) {
      DebugTrace("CExecuteSoundViewScene: the button image \"%s\" of track %d could not be loaded",
                 e.buttonImage.c_str(), entry);
      continue;
    }
    const POINT at = PlacePosition(j);
    button.SetPosition(at.x, at.y);
    button.SetBright(255);
    // Loading gave the button a new image, so the chosen track has to be marked again when its
    // page comes back.
    if (entry == m_CurrentTrack) button.PushDown();
  }
}

void CExecuteSoundViewScene::_ShowTrack(int entry) {
  const int places = PlacesPerPage();
  const int page = places > 0 ? entry / places : 0;
  if (page != m_SubPage) ShowSoundPage(page);
  // Worked out after ShowSoundPage has moved m_SubPage: with 20 places, track 43 turns to page 2
  // and gets place 43 - 40 = 3.
  const int place = entry - m_SubPage * places;
  for (int k = 0; k < static_cast<int>(m_TrackButtons.size()); ++k) {
    CGameScript_ButtonSpriteTask& button = *m_TrackButtons[static_cast<std::size_t>(k)];
    if (k == place) {
      button.PushDown();
    } else {
      button.PushUp();
    }
  }
  m_CurrentTrack = entry;
  // Random play steps on from the place of the track now shown, even if it was chosen by a click
  // and not by the shuffle.
  const auto at = std::find(m_ShuffleOrder.begin(), m_ShuffleOrder.end(), entry);
  if (at != m_ShuffleOrder.end()) m_ShufflePosition = static_cast<int>(at - m_ShuffleOrder.begin());
  // The old picture is dropped even when the new one does not load, so one track's picture is not
  // left beside another. A track with an empty picture name is not traced.
  m_pTrackPicture = std::make_unique<CGameScript_DivideSpriteTask>(&m_owner->m_TexturePool);
  const std::string picture = _Config().GetSoundViewImageName(entry);
  if (m_pTrackPicture->Load(picture, true, 1, 1)) {
    m_pTrackPicture->m_PosX = m_PicturePosition.x;
    m_pTrackPicture->m_PosY = m_PicturePosition.y;
    m_pTrackPicture->SetBright(255);
  } else if (!picture.empty()) {
    DebugTrace("CExecuteSoundViewScene: the picture \"%s\" of track %d could not be loaded", picture.c_str(), entry);
  }
}

void CExecuteSoundViewScene::SelectTrack(int entry) {
  if (!m_pKit || entry < 0 || entry >= TrackCount()) return;
  _ShowTrack(entry);
  // Paused goes first, since m_Playing may be true as well: the new track is then loaded but stays
  // silent until Play. When stopped, the choice changes just the buttons and the picture.
  if (m_Paused) {
    _LoadPaused(entry);
  } else if (m_Playing) {
    _PlayChosen();
  }
}

void CExecuteSoundViewScene::_SetVolume() {
  m_Music.SetVolumeLevel(Base::VolumeLevel(_Config().m_Config[GameLibrary::kConfigMusicVolume]));
  m_Music.SetPanLevel(0);
}

void CExecuteSoundViewScene::_LoadPaused(int entry) {
  const std::string file = _Config().GetSoundViewFileName(entry);
  if (!m_Music.Load(file)) {
    _MarkFailed(entry, file);
    return;
  }
  _SetVolume();
}

bool CExecuteSoundViewScene::_IsFailed(int entry) const {
  return entry >= 0 && entry < static_cast<int>(m_Failed.size()) && m_Failed[static_cast<std::size_t>(entry)];
}

void CExecuteSoundViewScene::_MarkFailed(int entry, const std::string& file) {
  if (_IsFailed(entry)) return;
  DebugTrace("CExecuteSoundViewScene: track %d \"%s\" could not be loaded", entry, file.c_str());
  if (entry >= 0 && entry < static_cast<int>(m_Failed.size())) m_Failed[static_cast<std::size_t>(entry)] = true;
}

// A track that does not load is not tried again during this visit, so the
// end-of-track rule cannot load it at every update.
bool CExecuteSoundViewScene::PlayTrack(int entry) {
  if (m_owner == nullptr || entry < 0 || entry >= TrackCount()) return false;
  if (_IsFailed(entry)) return false;
  const std::string file = _Config().GetSoundViewFileName(entry);
  if (!m_Music.Load(file)) {
    _MarkFailed(entry, file);
    return false;
  }
  _SetVolume();
  m_Music.Play(false, 0.0);
  return true;
}

void CExecuteSoundViewScene::_PlayChosen() {
  // The count bounds the search. With repeat or random on, _StepHeard keeps returning tracks, so a
  // table whose files all fail would otherwise loop forever. An empty table goes straight to Stop.
  for (int tries = 0; tries < TrackCount(); ++tries) {
    if (PlayTrack(m_CurrentTrack)) return;
    if (!m_Repeat && !m_Random) break;
    const int next = _StepHeard(1);
    if (next < 0) break;
    // SelectTrack would not do here: while m_Playing is set it calls _PlayChosen again, and a run
    // of failing files would nest the calls.
    _ShowTrack(next);
  }
  Stop();
}

void CExecuteSoundViewScene::Play() {
  if (!m_pKit) return;
  // With no track chosen yet, random takes the first heard entry of a fresh shuffle and the other
  // modes take the first heard one in the table. If none is heard, the method returns with the
  // buttons and flags unchanged.
  if (m_CurrentTrack < 0) {
    int entry = -1;
    if (m_Random) {
      Shuffle();
      for (int e : m_ShuffleOrder)
        if (IsHeard(e)) {
          entry = e;
          break;
        }
    } else {
      entry = _FirstHeard(false);
    }
    if (entry < 0) return;
    SelectTrack(entry);
  }
  // Kept in a local because m_Paused is cleared before the choice between resuming and starting
  // anew.
  const bool paused = m_Paused;
  // The state first: a track that does not load stops it again.
  _Press(kButtonPlay, true);
  _Press(kButtonPause, false);
  _Press(kButtonStop, false);
  m_Playing = true;
  m_Paused = false;
  // A track chosen while paused was only loaded: it starts from its beginning.
  if (paused) m_Music.Replay();
  // After a pause, Replay is normally enough. If the music is still silent, for example because
  // the track chosen while paused did not load, it is started through _PlayChosen, which can move
  // on to another.
  if (!paused || !m_Music.IsPlay()) _PlayChosen();
}

void CExecuteSoundViewScene::Pause() {
  _Press(kButtonPlay, false);
  _Press(kButtonPause, true);
  m_Music.Pause();
  m_Paused = true;
}

// The chosen track is kept, so a later Play starts that one again. Pause is disabled rather than
// let up, as there is nothing to pause, and Play lets it up again.
void CExecuteSoundViewScene::Stop() {
  m_Music.Stop();
  _Press(kButtonPlay, false);
  _Disable(kButtonPause);
  _Press(kButtonStop, true);
  m_Playing = false;
  m_Paused = false;
  Shuffle();
}

int CExecuteSoundViewScene::_FirstHeard(bool last) const {
  const int count = TrackCount();
  for (int k = 0; k < count; ++k) {
    const int e = last ? count - 1 - k : k;
    if (IsHeard(e)) return e;
  }
  return -1;
}

int CExecuteSoundViewScene::_StepHeard(int direction) const {
  const int count = TrackCount();
  if (count == 0) return -1;
  if (m_CurrentTrack < 0) return _FirstHeard(direction < 0);
  // Adding count keeps the remainder from going negative: from entry 0 of 10, a step back is (0 -
  // 1 + 10) % 10 = 9.
  const auto step = [count, direction](int at) { return (at + direction + count) % count; };
  if (!m_Random) {
    int e = m_CurrentTrack;
    // After count steps the walk is back where it began, so a track that is the only heard one is
    // its own next and previous.
    for (int k = 0; k < count; ++k) {
      e = step(e);
      if (IsHeard(e)) break;
    }
    return e;
  }
  // An order whose length differs from the table's could index past either one, so no step is made
  // until the next Shuffle.
  if (static_cast<int>(m_ShuffleOrder.size()) != count) return -1;
  int p = std::clamp(m_ShufflePosition, 0, count - 1);
  for (int k = 0; k < count; ++k) {
    p = step(p);
    if (IsHeard(m_ShuffleOrder[static_cast<std::size_t>(p)])) break;
  }
  return m_ShuffleOrder[static_cast<std::size_t>(p)];
}

void CExecuteSoundViewScene::SelectNext() {
  const int e = _StepHeard(1);
  if (e >= 0) SelectTrack(e);
}

void CExecuteSoundViewScene::SelectPrev() {
  const int e = _StepHeard(-1);
  if (e >= 0) SelectTrack(e);
}

// Random and repeat exclude each other: turning one on lets up the other's button and clears its
// flag, while turning one off leaves the other alone. SetRepeat mirrors this.
void CExecuteSoundViewScene::SetRandom(bool on) {
  if (on) {
    _Press(kButtonRandom, true);
    _Press(kButtonRepeat, false);
    m_Random = true;
    m_Repeat = false;
  } else {
    _Press(kButtonRandom, false);
    m_Random = false;
  }
}

void CExecuteSoundViewScene::SetRepeat(bool on) {
  if (on) {
    _Press(kButtonRandom, false);
    _Press(kButtonRepeat, true);
    m_Random = false;
    m_Repeat = true;
  } else {
    _Press(kButtonRepeat, false);
    m_Repeat = false;
  }
}

// Sized to the table, however long it is.
void CExecuteSoundViewScene::Shuffle() {
  const int count = TrackCount();
  m_ShuffleOrder.resize(static_cast<std::size_t>(count));
  // Starting from table order makes the result depend on the generator alone, so one seed gives
  // one order. The swaps below keep every entry exactly once, unheard ones included; _StepHeard
  // passes over those.
  for (int i = 0; i < count; ++i) m_ShuffleOrder[static_cast<std::size_t>(i)] = i;
  Base::CRandom& random = ShuffleRandom();
  for (int i = 0; i < count; ++i) {
    const int j = static_cast<int>(random.NextBelow(static_cast<std::uint32_t>(count)));
    std::swap(m_ShuffleOrder[static_cast<std::size_t>(i)], m_ShuffleOrder[static_cast<std::size_t>(j)]);
  }
}

void CExecuteSoundViewScene::_FadeOutMusic() {
  if (m_MusicFaded) return;
  m_Music.FadeOut(kMusicFadeMilliseconds);
  _FadeTalkSounds(true);
  // Stays set for the rest of this object's life. It keeps a second way out from starting the
  // fades again, and keeps Update from taking the faded music for a finished track and starting
  // another.
  m_MusicFaded = true;
}

void CExecuteSoundViewScene::_StartExit() {
  m_pKit->StartExit();
  _FadeOutMusic();
}

void CExecuteSoundViewScene::OnUpdateConfig(const CConfigData& config) {
  m_Music.SetVolumeLevel(Base::VolumeLevel(config.m_Config[GameLibrary::kConfigMusicVolume]));
}

void CExecuteSoundViewScene::Update() {
  if (m_owner == nullptr || !m_pKit) return;
  CMenuScreenKit& kit = *m_pKit;
  kit.UpdateBox(kit.IsInputOpen());
  kit.UpdateExit();
  kit.UpdatePictures();
  for (auto& picture : m_pPagePictures)
    if (picture) picture->Update();
  for (auto& picture : m_pStatePictures)
    if (picture) picture->Update();
  if (m_pTrackPicture) m_pTrackPicture->Update();
  // The end of a track.
  if (m_Playing && !m_MusicFaded && !m_Paused && !m_Music.IsPlay()) {
    // With repeat or random on, a finished track gives way to the next heard one. With neither on,
    // the same track starts again from _PlayChosen.
    if (m_Repeat || m_Random) {
      SelectNext();
    } else {
      _PlayChosen();
    }
  }
  _RunTrackButtons();
  _RunCancelKey();
  // The kit's buttons take their input here, ahead of the loops and _Run methods below that ask
  // which of them has just been switched on.
  kit.UpdateButtons();
  kit.UpdateHintsLeave();
  _RunBoxAnswers();
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(kFirstCategoryButton + j);
    if (button != nullptr && button->IsCheckOnNow()) ShowCategory(j);
  }
  for (int j = 0; j < kSubPages; ++j) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(kFirstSubPageButton + j);
    if (button != nullptr && button->IsCheckOnNow()) ShowSoundPage(j);
  }
  _RunNavigation();
  _RunControls();
}

void CExecuteSoundViewScene::_RunTrackButtons() {
  CMenuScreenKit& kit = *m_pKit;
  const bool open = kit.IsInputOpen() && !kit.IsBoxHolding();
  const bool clicked = open && kit.IsDecideTrigger();
  int x = 0, y = 0;
  kit.GetPointer(&x, &y);
  const int places = PlacesPerPage();
  for (int k = 0; k < static_cast<int>(m_TrackButtons.size()); ++k) {
    CGameScript_ButtonSpriteTask& button = *m_TrackButtons[static_cast<std::size_t>(k)];
    if (open) {
      button.UpdateInput(clicked, x, y);
    } else {
      // While input is closed or a box holds it, the buttons still run their update, but with no
      // click and a blocked pointer position.
      button.UpdateInput(false, CMenuScreenKit::kBlocked, CMenuScreenKit::kBlocked);
    }
    button.Update();
    if (!m_owner->IsTransition() && button.IsCheckOnNow()) {
      SelectTrack(m_SubPage * places + k);
      // SelectTrack has already started the track if m_Playing was set, and has just loaded it if
      // paused. Play is therefore needed when the room was stopped.
      if (!m_Playing) Play();
    }
  }
}

void CExecuteSoundViewScene::_RunCancelKey() {
  CGameScript_MessageBoxTask* box = m_pKit->GetMessageBox();
  // Read before UpdateCancelKey, which may hide the box and so make the two cases look alike.
  const bool boxShown = box != nullptr && box->IsShow();
  // Hiding the box keeps the screen; returning leaves it.
  if (m_pKit->UpdateCancelKey() && !boxShown) _FadeOutMusic();
}

void CExecuteSoundViewScene::_RunBoxAnswers() {
  CGameScript_MessageBoxTask* box = m_pKit->GetMessageBox();
  // The answer and the box's kind are taken before UpdateBoxAnswers acts on them. A yes fades the
  // music just for the exit and title questions, the two that leave the screen.
  const bool yes = box != nullptr && box->IsButtonPush(0);
  const int kind = box != nullptr ? box->GetCurrentKind() : -1;
  m_pKit->UpdateBoxAnswers();
  if (yes && (kind == CGameScript_MessageBoxTask::kKindExit || kind == CGameScript_MessageBoxTask::kKindGotoTitle))
    _FadeOutMusic();
}

void CExecuteSoundViewScene::_RunNavigation() {
  CMenuScreenKit& kit = *m_pKit;
  CGameFrameWithScript& frame = *m_owner;
  // Asking needs both a message box and the confirm setting. When a question is put, the music
  // plays on until _RunBoxAnswers sees a yes.
  const bool ask = kit.GetMessageBox() != nullptr && _Config().m_Config[GameLibrary::kConfigConfirm] != 0;
  for (int index = 0; index <= kButtonReturn; ++index) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(index);
    if (button == nullptr || !button->IsCheckOnNow()) continue;
    switch (index) {
      case CMenuScreenKit::kButtonGotoTitle:
        if (ask) {
          kit.AskTitle();
        } else {
          frame.JumpClearTitleScene();
          _FadeOutMusic();
        }
        break;
      case CMenuScreenKit::kButtonGotoExit:
        if (ask) {
          kit.AskExit();
        } else {
          _StartExit();
        }
        break;
      case kButtonReturn:
        // The return can be refused, and then the screen stays and its music must go on.
        if (frame.ReturnFromScreen(kTransition, kTransitionFrames)) _FadeOutMusic();
        break;
      default:
        frame.JumpScene(MenuNavigationScene(index), kTransition, kTransitionFrames);
        _FadeOutMusic();
        break;
    }
  }
}

void CExecuteSoundViewScene::_RunControls() {
  CMenuScreenKit& kit = *m_pKit;
  for (int index = kButtonPlay; index <= kButtonRepeat; ++index) {
    CGameScript_ButtonSpriteTask* button = kit.GetButton(index);
    if (button == nullptr) continue;
    if (button->IsCheckOnNow()) {
      switch (index) {
        case kButtonPlay: Play(); break;
        case kButtonPause: Pause(); break;
        case kButtonStop: Stop(); break;
        case kButtonPrev: SelectPrev(); break;
        case kButtonNext: SelectNext(); break;
        case kButtonRandom: SetRandom(true); break;
        case kButtonRepeat: SetRepeat(true); break;
        default: break;
      }
    }
    // If a button let up by the other mode reports here too, the call is harmless: that mode's
    // flag is already false.
    if (button->IsCheckOffNow()) {
      if (index == kButtonRandom) SetRandom(false);
      if (index == kButtonRepeat) SetRepeat(false);
    }
  }
}

void CExecuteSoundViewScene::Draw() {
  if (m_owner == nullptr) return;
  if (m_owner->m_pDrawFrame) m_owner->m_pDrawFrame->Clear(0xFF000000);
  if (!m_pKit) return;
  // Drawn from back to front: pictures, the chosen track's picture and play state, buttons, hints,
  // then the box. The exit fade comes last so that it covers them all.
  m_pKit->DrawPictures();
  for (auto& picture : m_pPagePictures)
    if (picture && picture->m_Bright > 0) picture->Draw();
  if (m_pTrackPicture) m_pTrackPicture->Draw();
  if (CGameScript_DivideSpriteTask* state = GetStatePicture(ShownState())) state->Draw();
  m_pKit->DrawButtons();
  for (auto& button : m_TrackButtons) button->Draw();
  m_pKit->DrawHints();
  m_pKit->DrawBox();
  m_pKit->DrawExitFade();
}

void CExecuteSoundViewScene::_Walk(TaskWalk walk) {
  // The kit exists from OnAdd to OnRemove, so outside that span there are no tasks to pass the
  // call to.
  if (!m_pKit) return;
  m_pKit->Walk(walk);
  for (auto& picture : m_pPagePictures)
    if (picture) WalkTask(*picture, walk);
  for (auto& picture : m_pStatePictures)
    if (picture) WalkTask(*picture, walk);
  if (m_pTrackPicture) WalkTask(*m_pTrackPicture, walk);
  for (auto& button : m_TrackButtons) WalkTask(*button, walk);
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
