/*
 * Pairs each layout file name with a function that builds the key table for it, so that a caller
 * can go over all the files in one loop. Two of the rows share the table of the paged grid.
 */
#include "scriptframe/layout_files.h"

#include "scriptframe/menus/execute_cg_view_scene.h"
#include "scriptframe/menus/execute_config_scene.h"
#include "scriptframe/menus/execute_data_scene.h"
#include "scriptframe/menus/execute_play_view_scene.h"
#include "scriptframe/menus/execute_sound_view_scene.h"
#include "scriptframe/menus/paged_grid.h"
#include "scriptframe/message_box_task.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

// The question box stores its entries into kinds; these take them here.
std::vector<LayoutKey> MessageBoxKeys() {
  // Static, so that the array outlives this call and the keys built over it.
  static CGameScript_MessageBoxTask::KindLayout scratch[CGameScript_MessageBoxTask::kKindCount];
  return CGameScript_MessageBoxTask::LayoutKeys(scratch);
}

}  // namespace

const std::vector<LayoutFile>& LayoutFiles() {
  // Built at the first call and then shared. The rows hold function addresses, so a key table is
  // made only when a caller runs `keys`.
  static const std::vector<LayoutFile> files = {
      {CGameScript_MessageBoxTask::kLayoutFile, &MessageBoxKeys},
      {CExecuteConfigScene::kLayoutFile, &CExecuteConfigScene::LayoutKeyTable},
      {CExecuteCgViewScene::kLayoutFile, &CPagedGrid::LayoutKeyTable},
      {CExecutePlayViewScene::kLayoutFile, &CPagedGrid::LayoutKeyTable},
      {CExecuteCgViewInnerScene::kLayoutFile, &CExecuteCgViewInnerScene::LayoutKeyTable},
      {CExecuteDataScene::kLayoutFile, &CExecuteDataScene::LayoutKeyTable},
      {CExecuteSoundViewScene::kLayoutFile, &CExecuteSoundViewScene::LayoutKeyTable},
  };
  return files;
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
