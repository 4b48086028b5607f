/*
 * Joins the fixed file names of the screens into one list, tries each against the game folder and
 * logs those that do not load. The list is built on first use and kept; the check loads the files
 * anew on each call. The report on a screen that cannot draw stands apart: its caller hands it the
 * names.
 */
#include "screens/screen_files.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/file.h"
#include "gamebase/texture_pool.h"
#include "screens/app.h"
#include "screens/config/config_scene.h"
#include "screens/data/data_scene.h"
#include "screens/gallery/cascade_fade.h"
#include "screens/gallery/cg_view_scene.h"
#include "screens/gallery/inner_cg_view_scene.h"
#include "screens/replay/play_view_scene.h"
#include "screens/sound_room/sound_view_scene.h"
#include "screens/staff_roll/game_staff_roll_scene.h"
#include "screens/start_up/screen_size_preview.h"
#include "screens/start_up/start_up_scene.h"
#include "screens/story/choice_frame.h"
#include "screens/story/game_main_scene.h"
#include "screens/story/game_selection_scene.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/menu_bar.h"
#include "screens/system/random_background.h"
#include "screens/system/system_screen_parts.h"
#include "screens/title/logo_scene.h"
#include "screens/title/title_scene.h"

namespace screen {

// The list is joined during the first call and kept in a local static, so later calls return the
// same vector without asking the screens again.
const std::vector<std::string>& FixedFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all;
    // A screen whose list is not entered here is left out of the check, even if it has a
    // FixedFiles of its own.
    for (std::vector<std::string> (*list)() : {
             &CApp::FixedFiles, &CategoryFixedFiles, &CCgViewScene::FixedFiles, &CChoiceFrame::FixedFiles,
             &CConfigScene::FixedFiles, &CConfirmationWindow::FixedFiles, &CDataScene::FixedFiles,
             &CGameMainScene::FixedFiles, &CGameSelectionScene::FixedFiles, &CGameStaffRollScene::FixedFiles,
             &CInnerCgViewScene::FixedFiles, &CMenuBar::FixedFiles, &CPlayViewScene::FixedFiles,
             &RandomBackgroundFixedFiles, &CScreenSizePreview::FixedFiles, &CSoundViewScene::FixedFiles,
             &CStartUpScene::FixedFiles, &CSystemScreenParts::FixedFiles, &CLogoScene::FixedFiles,
             &CTitleScene::FixedFiles}) {
      const std::vector<std::string> names = list();
      all.insert(all.end(), names.begin(), names.end());
    }
    return all;
  }();
  return files;
}

std::vector<std::string> MissingFixedFiles() {
  std::vector<std::string> missing;
  for (const std::string& name : FixedFiles()) {
    // Only names already found missing are skipped, so a repeated name that loads is loaded again.
    if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
    VeskGameSDK4th::Base::File::CFile file;
    // The test is a real load: any result other than 1 counts as missing.
    if (file.Load(name) != 1) missing.push_back(name);
  }
  return missing;
}

void ReportMissingFixedFiles() {
  const std::string folder = VeskGameSDK4th::Base::File::GetGameFolder();
  for (const std::string& name : MissingFixedFiles())
    MakerTrace("vesk: %s has no %s (a fixed file of the game's screens)", folder.c_str(), name.c_str());
}

// With a.bmp missing and b.bmp unreadable, the line names "a.bmp, b.bmp" and adds a reason for
// b.bmp alone.
void ReportUndrawableScreen(const char* screen, const std::vector<std::string>& missing) {
  if (missing.empty()) return;
  std::string names, reasons;
  for (const std::string& name : missing) {
    names += (names.empty() ? "" : ", ") + name;
    // A picture that is there but does not load says why.
    const std::string why = VeskGameSDK4th::GameBase::WhyPictureDoesNotLoad(name);
    // Compares the exact wording of WhyPictureDoesNotLoad; if that text changes, plainly missing
    // pictures get a reason too.
    if (why != "it is missing") reasons += "; " + name + ": " + why;
  }
  MakerTrace("vesk: %s cannot draw: %s %s not load from %s%s", screen, names.c_str(),
             missing.size() == 1 ? "does" : "do", VeskGameSDK4th::Base::File::GetGameFolder().c_str(),
             reasons.c_str());
}

}  // namespace screen
