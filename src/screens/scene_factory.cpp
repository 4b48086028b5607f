/*
 * Makes the scene object for a scene kind and links it to the application. Create is the way in:
 * it has NewScene pick and allocate the class, then sets the owner. A new kind needs its constant
 * in SceneKind and a case here, otherwise it yields null.
 */
#include "screens/scene_factory.h"

#include <new>

#include "screens/begin_scene.h"
#include "screens/config/config_scene.h"
#include "screens/data/data_scene.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"
#include "screens/replay/play_view_scene.h"
#include "screens/sound_room/sound_view_scene.h"
#include "screens/start_up/start_up_scene.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/scene_jump_tasks.h"
#include "screens/title/logo_scene.h"
#include "screens/title/title_scene.h"

namespace {

// Null means either a kind without a scene or a failed allocation, as new (std::nothrow) returns
// null instead of throwing. The caller cannot tell the two apart.
IGameTask* NewScene(int kind) {
  using namespace SceneKind;
  switch (kind) {
    case kBegin: return new (std::nothrow) CBeginScene();
    case kBeginScript: return new (std::nothrow) CBeginScriptScene();
    case kStartUp: return new (std::nothrow) CStartUpScene();
    case kLogo: return new (std::nothrow) CLogoScene();
    case kTitle: return new (std::nothrow) CTitleScene();
    // Loading and saving share one class; the flag is true for loading.
    case kLoad: return new (std::nothrow) CDataScene(true);
    case kSave: return new (std::nothrow) CDataScene(false);
    case kCgView: return new (std::nothrow) CCgViewScene();
    case kInnerCgView: return new (std::nothrow) CInnerCgViewScene();
    case kPlayView: return new (std::nothrow) CPlayViewScene();
    case kSoundView: return new (std::nothrow) CSoundViewScene();
    case kConfig: return new (std::nothrow) CConfigScene();
    // The main game kinds all create the same class and differ only in the start mode passed to
    // it.
    case kGameMain: return new (std::nothrow) CGameMainScene(CGameMainScene::kNewGame);
    case kGameMainPlayView: return new (std::nothrow) CGameMainScene(CGameMainScene::kPlayView);
    case kGameMainSkipTitle: return new (std::nothrow) CGameMainScene(CGameMainScene::kSkipTitle);
    case kGameMainRestore: return new (std::nothrow) CGameMainScene(CGameMainScene::kRestore);
    case kGameMainRestoreSelection: return new (std::nothrow) CGameMainScene(CGameMainScene::kRestoreSelection);
    case kGameMainTrial: return new (std::nothrow) CGameMainScene(CGameMainScene::kTrial);
    // The jump kinds have scene classes of their own, separate from the scenes they are named
    // after.
    case kJumpToExit: return new (std::nothrow) CJumpToExitScene();
    case kJumpToTitle: return new (std::nothrow) CJumpToTitleScene();
    case kJumpToGameMain: return new (std::nothrow) CJumpToGameMainScene();
    case kJumpToGameMainPlayView: return new (std::nothrow) CJumpToGameMainPlayViewScene();
    case kJumpToGameMainSkipTitle: return new (std::nothrow) CJumpToGameMainSkipTitleScene();
    case kJumpToGameMainRestore: return new (std::nothrow) CJumpToGameMainRestoreScene();
    case kJumpToGameMainRestoreSelection: return new (std::nothrow) CJumpToGameMainRestoreSelectionScene();
    case kJumpToGameMainTrial: return new (std::nothrow) CJumpToGameMainTrial();
    // Kinds 2 and 3 never had a scene.
    default: return nullptr;
  }
}

}  // namespace

VeskGameSDK4th::GameBase::ITask* CSceneFactory::Create(int kind) {
  IGameTask* scene = NewScene(kind);
  // The owner is set after construction, so a scene's constructor cannot use it. It has to be in
  // place before the scene is added: CPlayViewScene::OnAdd, for one, does nothing without it.
  if (scene) scene->SetOwner(m_owner);
  // The caller receives a heap object, to be given back through Destroy, which deletes it.
  return scene;
}
