// The scene in which the story runs. It owns a scene control of its own for
// the story's sub-scenes (the talk scene, the choice scene and the staff
// roll, which come up at the events the game's maker lists), decides how a game starts (new, loaded, back at the last choice,
// replay of one episode), walks the table of episode scripts by the story
// position kept in the game data, and offers the sub-scenes and the save
// screen the snapshot, thumbnail and replay-end operations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/mediator.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/task_factory.h"
#include "screens/story/story_event_list.h"
#include "screens/system/game_task.h"
#include "transitions/trans3d_factory.h"

class CGameMainScene;

// Sub-scenes of the story, by inner kind.
class CGameMainSceneFactory : public VeskGameSDK4th::GameBase::ITaskFactory,
                              public VeskGameSDK4th::Base::mediator<CGameMainScene> {
 public:
  static constexpr int kTalk = 1;
  static constexpr int kTalkPlayView = 2;
  static constexpr int kSelection = 3;
  static constexpr int kStaffRoll = 4;

  VeskGameSDK4th::GameBase::ITask* Create(int kind) override;
  void Destroy(VeskGameSDK4th::GameBase::ITask* task) override;
};

class CGameMainScene : public IGameTask {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum Mode { kNewGame, kPlayView, kSkipTitle, kRestore, kRestoreSelection, kTrial };

  // Story positions.
  static constexpr int kPositionLastEpisode = 13;
  static constexpr int kPositionToTitle = 999;
  static constexpr int kPositionAfterTitle = 1000;
  static constexpr int kPositionTrial = 5000;
  static constexpr int kPositionEndReplay = 9999;
  static constexpr int kPositionReplay06 = 60000;
  static constexpr int kPositionReplay12 = 60100;
  // Size of the save thumbnail.
  static constexpr int kThumbnailWidth = 154;
  static constexpr int kThumbnailHeight = 87;

  explicit CGameMainScene(Mode mode);
  ~CGameMainScene() override;
  CGameMainScene(const CGameMainScene&) = delete;
  CGameMainScene& operator=(const CGameMainScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  void PlayTalkScript(const std::string& fileName);
  bool IsSceneChanging();
  // IsSceneChanging, but false for the inner scene that has just come in
  // while only its cut runs.
  bool IsSceneChangingFor(const VeskGameSDK4th::GameBase::ITask* scene);
  // Whether the scene is the inner control's current one. The one going out
  // is updated once more in the cut that brings in the next, when the talk
  // engine they share is the new one's already.
  bool IsCurrentSubScene(const VeskGameSDK4th::GameBase::ITask* scene);
  void NextStory();
  // Brings up the event listed for the story position about to play (a
  // choice or the staff roll); false when there is none, and the caller goes
  // on with NextStory.
  bool StartStoryEvent();
  const CStoryEventList& GetStoryEvents() const { return m_StoryEvents; }
  void AdvanceStoryPosition();
  void CommitPendingValues();
  void StoreTalkData();
  void TakeSelectionSnapshot();
  void RestoreGame();
  void RestoreSelection();
  // Writes the save thumbnail as a 24-bit BMP; false when nothing was written.
  bool CaptureThumbnail(const std::string& path);
  void EndPlayView();

  bool IsPlayView() const { return m_bPlayView; }
  VeskGameSDK4th::GameBase::CSceneTaskControl* GetInnerControl() { return m_pSceneTaskControl.get(); }

  // The save folder: the user folder and "\save".
  static std::string SaveFolder();
  // The story script played at a position from 0 to kPositionLastEpisode.
  static std::string StoryScriptName(int position);
  // True when at least one story script loads. A game folder where none does
  // has nothing to play; `firstTried` then names the first one looked for.
  static bool HasPlayableStory(std::string* firstTried);

 private:
  int& _System(int index);
  int& _Config(int index);
  void _MarkGroupEntered();
  void _InnerJump(int kind);
  void _ResetTalk(bool withPlayView);
  void _StartFresh(int position, int skipTitle);

  bool m_bPlayView;
  bool m_bRestore;
  bool m_bRestoreSelection;
  bool m_bSkipTitle;
  bool m_bTrial;
  // The story asked once to leave for a position without an episode.
  bool m_bLeaving = false;
  // A sub-scene kind without a scene was traced once.
  bool m_bMissingSceneTraced = false;
  CStoryEventList m_StoryEvents;
  std::unique_ptr<VeskGameSDK4th::GameBase::CSceneTaskControl> m_pSceneTaskControl;
  std::unique_ptr<CGameMainSceneFactory> m_pFactory;
  VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory m_TransFactory;
};
