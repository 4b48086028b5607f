/*
 * Checks what a player is told about unreadable files in the save folder, and how such files are
 * named. Damaged files are loaded through the game data and the read marks, and the whole of
 * stderr is compared with the expected lines, so an extra, missing or reordered warning fails. The
 * second test checks the path helpers on plain strings.
 */
#include "talk/user_file_report.h"

#include <gtest/gtest.h>

#include <string>

#include "base/path_util.h"
#include "support/temp_game_folder.h"
#include "talk/game_data.h"
#include "talk/script_read_checker.h"

namespace {

using VeskGameSDK4th::GameLibrary::CGameData;
using VeskGameSDK4th::GameLibrary::CScriptReadChecker;

// A damaged saved game, choice snapshot or read-marks file: one line each,
// once, with what it costs; a missing one says nothing.
TEST(UserFileReport, DamagedFilesAreToldOnceWithWhatTheyCost) {
  vesk_test::TempGameFolder folder;
  folder.Write("save/save004.sav", "not a saved game");
  folder.Write("save/save004s.sav", "not a snapshot");
  folder.Write("save/read.sav", "not read marks");
  testing::internal::CaptureStderr();
  CGameData data;
  // The second pass repeats each load and must still fail, but add no line. The marks object is
  // new each time, so staying silent cannot depend on that object.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(data.Load("save\\save004.sav"));
    EXPECT_FALSE(data.Load("save\\save004s.sav"));
    EXPECT_FALSE(data.Load("save\\save005.sav"));
    CScriptReadChecker marks;
    EXPECT_FALSE(marks.Load("save\\read.sav"));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vesk: warning: the saved game save\\save004.sav is damaged; it cannot be loaded\n"
            "vesk: warning: the choice snapshot save\\save004s.sav is damaged; its slot loads without it\n"
            "vesk: warning: the read-marks file save\\read.sav is damaged; the marks start over (every line counts "
            "as unread)\n");
}

// Files of the user folder are named by their place there, with '/'.
TEST(UserFileReport, UserFolderFilesAreNamedInsideIt) {
  vesk_test::TempGameFolder folder;
  const std::string user = VeskGameSDK4th::Base::GetUserDataDirectory();
  EXPECT_EQ(VeskGameSDK4th::Base::UserFileName(user + "\\save\\save001.sav"), "save/save001.sav");
  EXPECT_TRUE(VeskGameSDK4th::Base::IsInUserFolder(user + "\\save\\save001.sav"));
  EXPECT_FALSE(VeskGameSDK4th::Base::IsInUserFolder("save\\save001.sav"));
  // Adding "x" makes a sibling folder whose name merely begins like the user folder's, so
  // comparing prefixes without a separator would wrongly accept it.
  EXPECT_FALSE(VeskGameSDK4th::Base::IsInUserFolder(user + "x\\save001.sav"));
}

}  // namespace
