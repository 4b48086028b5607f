/*
 * Steps through a story by a position number kept in the owner's game data, so a loaded record
 * goes on from where it stood. When the inner scene control has no current scene, the update asks
 * for the next part: the position picks a script, is moved on, the talk engine takes the script
 * and the control cuts to a talk scene. Choices and staff rolls use the same cut, but their kind
 * comes from an event list. Adding the scene must come before the first update, because it fills
 * or clears the records the updates read. Replays share those records, so the end of a replay
 * reads the game back from files.
 */
#include "screens/story/game_main_scene.h"

#include <new>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "gamebase/thumbnail_capture.h"
#include "graphics/image_file.h"
#include "graphics/texture_pool.h"
#include "pixel/pixel_format.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/staff_roll/game_staff_roll_scene.h"
#include "screens/story/game_selection_scene.h"
#include "screens/story/game_talk_scene.h"
#include "talk/save_slots.h"
#include "talk/script_command_control.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;
using enum VeskGameSDK4th::GameLibrary::ScenarioSlot;
using enum VeskGameSDK4th::GameLibrary::SystemSlot;
using enum VeskGameSDK4th::GameLibrary::SystemStringSlot;

using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameLibrary::CGameData;
using VeskGameSDK4th::GameLibrary::CTalkManager;
namespace Graphics = VeskGameSDK4th::Base::Graphics;

// --- CGameMainSceneFactory ---

ITask* CGameMainSceneFactory::Create(int kind) {
  IGameMainTask* scene = nullptr;
  switch (kind) {
    case kTalk: scene = new (std::nothrow) CGameTalkScene(false); break;
    case kTalkPlayView: scene = new (std::nothrow) CGameTalkScene(true); break;
    case kSelection: scene = new (std::nothrow) CGameSelectionScene(); break;
    case kStaffRoll: scene = new (std::nothrow) CGameStaffRollScene(); break;
    default: return nullptr;
  }
  // The owner is set before the control sees the scene, so a sub-scene can reach the story from
  // its first call. A failed allocation gives null, which is passed on like an unknown kind.
  if (scene) scene->SetOwner(m_owner);
  return scene;
}

void CGameMainSceneFactory::Destroy(ITask* task) { CSceneFactory::DestroyScene(task); }

// --- CGameMainScene ---

CGameMainScene::CGameMainScene(Mode mode)
    : m_bPlayView(mode == kPlayView),
      m_bRestore(mode == kRestore),
      m_bRestoreSelection(mode == kRestoreSelection),
      m_bSkipTitle(mode == kSkipTitle),
      m_bTrial(mode == kTrial),
      m_pSceneTaskControl(std::make_unique<VeskGameSDK4th::GameBase::CSceneTaskControl>()),
      m_pFactory(std::make_unique<CGameMainSceneFactory>()) {
  // The control is given plain pointers to the factory and to a member of this object, so both
  // have to stay alive as long as the control does.
  m_pFactory->SetOwner(this);
  m_pSceneTaskControl->SetSceneFactory(m_pFactory.get());
  m_pSceneTaskControl->GetTaskControl().SetTransFactory(&m_TransFactory);
}

// Takes back what OnAdd counted, on the replay or the game side. The control is reset by hand
// because m_TransFactory is declared after it: left to the implicit order, that factory would be
// destroyed while the control still held its address.
CGameMainScene::~CGameMainScene() {
  if (m_owner) {
    if (!m_bPlayView) {
      --m_owner->m_GameMainSceneCount;
      // Users of the pointer test it for null: it must not outlive the scene.
      if (m_owner->m_pGameMainScene == this) m_owner->m_pGameMainScene = nullptr;
    } else {
      --m_owner->m_PlayViewSceneCount;
      m_owner->m_ConfigData.m_GlobalValue[kGlobalReplayRunning] = 0;
    }
  }
  // The sub-scene goes before the factory that destroys it.
  m_pSceneTaskControl.reset();
  m_pFactory.reset();
}

std::string CGameMainScene::SaveFolder() { return VeskGameSDK4th::GameLibrary::save_slots::SaveFolder(); }

// Gives a reference into the live game record, so assigning to it changes what a save would hold.
// The index is not checked, and m_owner must be set.
int& CGameMainScene::_System(int index) { return m_owner->m_GameData.m_SystemValue[static_cast<std::size_t>(index)]; }
int& CGameMainScene::_Config(int index) { return m_owner->m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }

void CGameMainScene::_ResetTalk(bool withPlayView) {
  auto reset = [](CTalkManager* talk) {
    if (talk == nullptr) return;
    talk->Reset();
    talk->SetSkipMode(false);
    talk->SetAutoMode(false);
  };
  reset(m_owner->m_pTalkManager);
  if (withPlayView && m_owner->m_pPlayViewTalkManager) {
    CTalkManager* replay = m_owner->m_pPlayViewTalkManager;
    reset(replay);
    replay->CloseMessageLog();
    replay->GetMessageManager()->HideWindowNow();
  }
}

// Clearing comes first, since the position and the title flag are written into the record just
// cleared. A negative skipTitle leaves the flag as Clear left it.
void CGameMainScene::_StartFresh(int position, int skipTitle) {
  m_owner->m_GameData.Clear();
  m_owner->m_SelectionGameData.Clear();
  _ResetTalk(false);
  _System(kSystemStoryPosition) = position;
  if (skipTitle >= 0) m_owner->m_GameData.m_SenarioValue[kScenarioSkipTitle] = skipTitle;
}

void CGameMainScene::OnAdd() {
  if (m_owner == nullptr) return;
  if (!m_bPlayView) {
    // Only a real game publishes itself here; a replay leaves the pointer as it was.
    m_owner->m_pGameMainScene = this;
    ++m_owner->m_GameMainSceneCount;
    // Replays play one episode and bring up no events.
    m_StoryEvents.Load();
  }
  if (m_bPlayView) {
    _ResetTalk(true);
    m_owner->m_GameData.Clear();
    m_owner->m_SelectionGameData.Clear();
    // The start position is read from the configuration data, which the two Clear calls above do
    // not touch.
    _System(kSystemStoryPosition) = m_owner->m_ConfigData.m_GlobalValue[kGlobalReplayStart];
    ++m_owner->m_PlayViewSceneCount;
  } else if (m_bRestoreSelection || m_bRestore) {
    if (m_bRestoreSelection) {
      RestoreSelection();
    } else {
      RestoreGame();
    }
    // Runs after the restore has handed the talk engine its saved state, so a loaded game starts
    // with skip and auto off whatever that state held.
    if (CTalkManager* talk = m_owner->m_pTalkManager) {
      talk->SetSkipMode(false);
      talk->SetAutoMode(false);
    }
  } else if (m_bTrial) {
    _StartFresh(kPositionTrial, -1);
  } else if (m_bSkipTitle) {
    _StartFresh(kPositionAfterTitle, 1);
  } else {
    _StartFresh(0, 0);
  }
}

void CGameMainScene::Update() {
  // The inner control goes first, so a jump asked for by a sub-scene during this update is seen by
  // the test below and the story does not ask for a second one.
  m_pSceneTaskControl->Update();
  if (IsSceneChanging()) return;
  if (!m_pSceneTaskControl->HasCurrentScene()) {
    NextStory();
    return;
  }
  // A kind this game has no scene for (a staff roll the game lacks, a bad
  // value from a loaded save) would leave the story black for ever.
  const int kind = m_pSceneTaskControl->GetCurrentScene();
  if (m_pSceneTaskControl->GetTaskControl().GetTask(kind) == nullptr) {
    if (!m_bMissingSceneTraced)
      DebugTrace("CGameMainScene::Update() the story has no scene of kind %d; it goes on at position %d", kind,
                 _System(kSystemStoryPosition));
    // The flag limits only the trace; the story is still moved on each time such a kind turns up.
    m_bMissingSceneTraced = true;
    NextStory();
  }
}

void CGameMainScene::Draw() {
  if (m_owner) m_owner->m_DrawFrame.Clear(0xFF000000);
  m_pSceneTaskControl->Draw();
}

void CGameMainScene::Restore() { m_pSceneTaskControl->Restore(); }

bool CGameMainScene::IsSceneChanging() {
  return m_pSceneTaskControl->IsInTransition() || !m_pSceneTaskControl->GetRequestQueue().empty() ||
         (m_owner && m_owner->IsSceneChanging());
}

bool CGameMainScene::IsSceneChangingFor(const ITask* scene) {
  if (!IsSceneChanging()) return false;
  // The inner control changes its scenes only by cuts of no frames, and the
  // new scene's first update runs inside its cut, which nobody sees. For the
  // scene that came in that is no change: a click in that frame (on "Auto"
  // as the next script opens its first line) would be lost. The scene going
  // out still sees the change, and leaves the talk engine alone.
  const bool onlyTheCut = m_pSceneTaskControl->GetRequestQueue().empty() && !(m_owner && m_owner->IsSceneChanging());
  // A queued request or a change in the owner gives true for whatever scene asks. When only the
  // inner cut runs, the current sub-scene gets false and another gets true.
  return !onlyTheCut || !IsCurrentSubScene(scene);
}

bool CGameMainScene::IsCurrentSubScene(const ITask* scene) {
  return m_pSceneTaskControl->HasCurrentScene() &&
         m_pSceneTaskControl->GetTaskControl().GetTask(m_pSceneTaskControl->GetCurrentScene()) == scene;
}

void CGameMainScene::_InnerJump(int kind) {
  m_pSceneTaskControl->RequestJumpScene(kind);
  m_pSceneTaskControl->RequestTransition(0, 0);
}

// The script is handed to the engine before the cut, so the talk scene comes in with its script
// already set. The presence of a replay talk manager, not m_bPlayView, decides both the engine and
// the scene kind. The kind is stored because RestoreGame and RestoreSelection jump by it.
void CGameMainScene::PlayTalkScript(const std::string& fileName) {
  VeskGameSDK4th::GameLibrary::CTalkManager* talk =
      m_owner->m_pPlayViewTalkManager ? m_owner->m_pPlayViewTalkManager : m_owner->m_pTalkManager;
  // A part that does not load ends at once and the story goes on with the
  // next: the maker learns which file and why.
  if (talk != nullptr && !talk->PlayScript(fileName))
    MakerTrace("vesk: the story part %s does not play: %s; the story goes on with the next part", fileName.c_str(),
               talk->GetCommandControl()->GetLoadError().c_str());
  if (m_owner->m_pPlayViewTalkManager) {
    _System(kSystemTalkKind) = CGameMainSceneFactory::kTalkPlayView;
    _InnerJump(CGameMainSceneFactory::kTalkPlayView);
  } else {
    _System(kSystemTalkKind) = CGameMainSceneFactory::kTalk;
    _InnerJump(CGameMainSceneFactory::kTalk);
  }
}

// The position is moved on before the part plays, so during an episode it already names the next
// step. From 0, episode 00 plays and the position becomes 1; at 13, episode 13 plays and the
// position becomes 999; the next call asks for the title and leaves 1000. The two replay positions
// play one episode each and then lead to 9999, which ends the replay.
void CGameMainScene::NextStory() {
  int& position = _System(kSystemStoryPosition);
  if (position >= 0 && position < kPositionLastEpisode) {
    const std::string file = StoryScriptName(position);
    ++position;
    PlayTalkScript(file);
  } else if (position == kPositionLastEpisode) {
    position = kPositionToTitle;
    PlayTalkScript(StoryScriptName(kPositionLastEpisode));
  } else if (position == kPositionToTitle) {
    position = kPositionAfterTitle;
    m_owner->RequestJumpScene(SceneKind::kJumpToTitle, 1, 30);
  } else if (position == kPositionEndReplay) {
    EndPlayView();
  } else if (position == kPositionReplay06) {
    position = kPositionEndReplay;
    PlayTalkScript("scr\\ep_08_00_06.txt");
  } else if (position == kPositionReplay12) {
    position = kPositionEndReplay;
    PlayTalkScript("scr\\ep_08_00_12.txt");
  } else if (!m_bLeaving) {
    // A position the table does not know (the skip-title and trial starts
    // among them) would leave the story black for ever.
    m_bLeaving = true;
    if (m_bPlayView) {
      DebugTrace("CGameMainScene::NextStory() story position %d has no episode; the replay ends", position);
      EndPlayView();
    } else {
      DebugTrace("CGameMainScene::NextStory() story position %d has no episode; back to the title",
                                       position);
      m_owner->RequestJumpScene(SceneKind::kJumpToTitle, 1, 30);
    }
  }
}

// Leaves the story position alone, so the episode at that position is still to be played after the
// event.
bool CGameMainScene::StartStoryEvent() {
  if (m_bPlayView) return false;
  const STORY_EVENT* event = m_StoryEvents.Find(_System(kSystemStoryPosition));
  if (event == nullptr) return false;
  if (event->kind == STORY_EVENT::kChoice) {
    CGameData& data = m_owner->m_GameData;
    data.m_SystemString[kSystemStringChoiceSheet] = event->sheet;
    _System(kSystemChoiceCount) = event->count;
    _System(kSystemChoice) = event->columns;
    // Cells past the count are set to 0, so a choice of two does not keep the third cell of an
    // earlier choice of three.
    for (int i = 0; i < STORY_EVENT::kMaxChoices; ++i)
      _System(kSystemChoiceCell + i) = i < event->count ? event->cells[i] : 0;
  }
  // The event's kind is used directly as the inner scene kind, so its values must agree with the
  // kinds in CGameMainSceneFactory.
  _System(kSystemTalkKind) = event->kind;
  _InnerJump(event->kind);
  return true;
}

// The number is padded to two digits: position 7 gives scr\ep_08_00_07.txt.
std::string CGameMainScene::StoryScriptName(int position) {
  return VeskGameSDK4th::Base::FormatString("scr\\ep_08_00_%02d.txt", position);
}

bool CGameMainScene::HasPlayableStory(std::string* firstTried) {
  // Filled in before the search, so the caller gets the name whether or not a script loads.
  if (firstTried) *firstTried = StoryScriptName(0);
  VeskGameSDK4th::GameLibrary::CScriptCommandControl script;
  for (int position = 0; position <= kPositionLastEpisode; ++position)
    if (script.Load(StoryScriptName(position))) return true;
  return false;
}

void CGameMainScene::AdvanceStoryPosition() { ++_System(kSystemStoryPosition); }

// Each pending slot belongs to the value 100 places below it. With 5 stored and 3 pending, the
// value becomes 8 and the pending slot 0, so a second call adds nothing.
void CGameMainScene::CommitPendingValues() {
  for (int i = kSystemPending; i < kSystemPending + 100; ++i) {
    int& pending = _System(i);
    if (pending == 0) continue;
    _System(i - 100) += pending;
    pending = 0;
  }
}

void CGameMainScene::StoreTalkData() {
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->GetTalkManagerData(&m_owner->m_GameData.GetTalkData());
}

// The talk data is taken from the running engine after the copy, replacing whatever the live
// record held for it. The two marks also follow the copy, so that it cannot overwrite them.
void CGameMainScene::TakeSelectionSnapshot() {
  CGameData& snapshot = m_owner->m_SelectionGameData;
  snapshot.Copy(m_owner->m_GameData);
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->GetTalkManagerData(&snapshot.GetTalkData());
  snapshot.m_Saved = true;
  snapshot.m_SystemValue[kSystemHasSnapshot] = 1;
}

// The group number comes from a saved record: only a group inside the
// global values is marked.
void CGameMainScene::_MarkGroupEntered() {
  // The sum is made in 64 bits, so an extreme group number cannot overflow before the range test;
  // a negative or too large index marks nothing.
  const long long index = static_cast<long long>(kGlobalGroupEntered) + _System(kSystemGroup);
  std::vector<std::int32_t>& global = m_owner->m_ConfigData.m_GlobalValue;
  if (index >= 0 && index < static_cast<long long>(global.size())) global[static_cast<std::size_t>(index)] = 1;
}

// Expects m_GameData to hold the loaded record already. The engine gets its state before the jump,
// so the talk scene comes in on the restored talk.
void CGameMainScene::RestoreGame() {
  _MarkGroupEntered();
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->SetTalkManagerData(m_owner->m_GameData.GetTalkData());
  _InnerJump(_System(kSystemTalkKind));
}

void CGameMainScene::RestoreSelection() {
  CGameData& snapshot = m_owner->m_SelectionGameData;
  // The copy comes first because the group mark and the jump below read the live record. The
  // snapshot is marked as used up only after its talk data has been read.
  m_owner->m_GameData.Copy(snapshot);
  _MarkGroupEntered();
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->SetTalkManagerData(snapshot.GetTalkData());
  _InnerJump(_System(kSystemTalkKind));
  snapshot.m_Saved = false;
  snapshot.m_SystemValue[kSystemHasSnapshot] = 0;
}

void CGameMainScene::EndPlayView() {
  _Config(kConfigLeaving) = 1;
  // Only what loaded replaces the records: a missing or damaged file must not
  // leave a cleared record in the game's place.
  const std::string folder = SaveFolder();
  // Each file is loaded into a temporary record first, and the two are handled separately, so one
  // can come back even if the other fails.
  auto restore = [](CGameData& live, const std::string& path) {
    CGameData saved;
    if (saved.Load(path))
      live.Copy(saved);
    else
      DebugTrace("CGameMainScene::EndPlayView() %s could not be read; the game is not put back from it", path.c_str());
  };
  const VeskGameSDK4th::GameLibrary::save_slots::PlayViewFiles files =
      VeskGameSDK4th::GameLibrary::save_slots::PlayViewFileNames(folder);
  restore(m_owner->m_GameData, files.record);
  restore(m_owner->m_SelectionGameData, files.selection);
  // Has to follow the restores above, because it takes the talk state from the live record.
  if (m_owner->m_pTalkManager) m_owner->m_pTalkManager->SetTalkManagerData(m_owner->m_GameData.GetTalkData());
  if (m_owner->m_pPlayViewTalkManager) m_owner->m_pPlayViewTalkManager->Reset();
  // The change is relative: 103 becomes 3, and a second run would take off another 100.
  _Config(kConfigGalleryReturn) -= 100;
  m_owner->RequestReturnScene();
}

bool CGameMainScene::CaptureThumbnail(const std::string& path) {
  if (m_owner == nullptr) return false;
  const int layout = _Config(kConfigAspect43);
  if (layout != 0 && layout != 1) return false;
  // A 4:3 screen gives its top band, so that every thumbnail is 16:9.
  const VeskGameSDK4th::GameBase::ThumbnailSize size{kThumbnailWidth, kThumbnailHeight, layout == 1 ? 0.75 : 1.0};
  return VeskGameSDK4th::GameBase::CaptureThumbnail(
      &m_owner->m_DrawFrame, size, [this] { m_pSceneTaskControl->DrawCapture(); },
      [&path](Graphics::CD3DSurface& small) { return Graphics::SaveSurfaceBitmap(&small, path); });
}

// Gives 15 names: the event list and the scripts for positions 0 to 13. The replay scripts 06 and
// 12 fall within that range and need no entry of their own.
std::vector<std::string> CGameMainScene::FixedFiles() {
  std::vector<std::string> files = {CStoryEventList::kFile};
  for (int position = 0; position <= kPositionLastEpisode; ++position) files.push_back(StoryScriptName(position));
  return files;
}
