#include "screens/start_up/change_window_type.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/file/whole_file_hooks.h"
#include "screens/begin_scene.h"
#include "support/user_folder.h"
#include "talk/config_slots.h"
#include "talk/save_slots.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

using VeskGameSDK4th::GameLibrary::CConfigData;

TEST(ChangeWindowType, ReadsTheSavedConfiguration) {
  vesk_test::UserFolder folder;
  {
    CChangeWindowType none;  // nothing saved: the defaults
    EXPECT_EQ(none.GetConfig(VeskGameSDK4th::GameLibrary::kConfigStartWithLogo), 1);
    EXPECT_EQ(none.GetConfig(VeskGameSDK4th::GameLibrary::kConfigScreenMode), -1);
    EXPECT_EQ(none.GetConfig(4), 50);
  }
  CConfigData saved;
  saved.Reset();
  saved.m_Config[kConfigStartWithLogo] = 0;
  saved.m_Config[kConfigScreenMode] = 11;
  ASSERT_TRUE(saved.Save());
  CChangeWindowType type;
  EXPECT_EQ(type.GetConfig(VeskGameSDK4th::GameLibrary::kConfigStartWithLogo), 0);
  EXPECT_EQ(type.GetConfig(VeskGameSDK4th::GameLibrary::kConfigScreenMode), 11);
  EXPECT_EQ(type.GetConfig(-1), 0);
  EXPECT_EQ(type.GetConfig(1000), 0);
}

// A start reads the settings for the window, then for the game, and
// recovers the save folder once, at the game's read: a note the disk gives
// only then is finished, with nothing said of it.
TEST(ChangeWindowType, AStartRecoversTheSaveFolderOnce) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
  using VeskGameSDK4th::GameLibrary::CGameData;
  vesk_test::UserFolder folder;
  const std::string save = slots::SaveFolder();
  CGameData record, selection;
  record.m_SystemValue[101] = 1;
  ASSERT_TRUE(slots::WriteSlot(save, 0, &record, selection, {}).record);
  // A save whose snapshot cannot take its name waits beside the slot with its note.
  record.m_SystemValue[101] = 2;
  selection.m_SystemValue[101] = 2;
  hooks::SetGroupRenameFailure("save001s.sav", EIO);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(slots::WriteSlot(save, 0, &record, selection, {}).unfinished);
  testing::internal::GetCapturedStderr();
  hooks::SetGroupRenameFailure("", 0);

  hooks::SetNoteReadFailure(EIO);
  testing::internal::CaptureStderr();
  { CChangeWindowType window; }
  hooks::SetNoteReadFailure(0);
  CConfigData game;
  game.Load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CGameData back;
  ASSERT_EQ(slots::ReadSlot(save, 0, &back, &selection), slots::SlotState::kSaved);
  EXPECT_EQ(back.m_SystemValue[101], 2);
  EXPECT_EQ(selection.m_SystemValue[101], 2);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    EXPECT_NE(entry.path().extension(), ".commit") << entry.path();
}

// The application reads the settings, and so does the script frame its
// begin scene holds:
// the start's one recovery is the first, and what it said stands after the
// later read.
TEST(ChangeWindowType, TheFramesReadOfTheSettingsLeavesTheSaveFolderAlone) {
  namespace hooks = VeskGameSDK4th::Base::File::Hooks;
  namespace slots = VeskGameSDK4th::GameLibrary::save_slots;
  using VeskGameSDK4th::GameLibrary::CGameData;
  vesk_test::UserFolder folder;
  const std::string save = slots::SaveFolder();
  CGameData record, selection;
  record.m_SystemValue[101] = 1;
  ASSERT_TRUE(slots::WriteSlot(save, 0, &record, selection, {}).record);
  record.m_SystemValue[101] = 2;
  selection.m_SystemValue[101] = 2;
  hooks::SetGroupRenameFailure("save001s.sav", EIO);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(slots::WriteSlot(save, 0, &record, selection, {}).unfinished);
  testing::internal::GetCapturedStderr();
  hooks::SetGroupRenameFailure("", 0);

  hooks::SetNoteReadFailure(EIO);
  testing::internal::CaptureStderr();
  CConfigData app;
  app.Load();
  hooks::SetNoteReadFailure(0);
  { CBeginScriptScene begin; }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is not finished"), std::string::npos) << err;
  EXPECT_EQ(err.find("vesk: "), err.rfind("vesk: ")) << err;  // one line
  int notes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    notes += entry.path().extension() == ".commit";
  EXPECT_EQ(notes, 1);
  // The slot reads as the save waiting there.
  CGameData back;
  ASSERT_EQ(slots::ReadSlot(save, 0, &back, &selection), slots::SlotState::kSaved);
  EXPECT_EQ(back.m_SystemValue[101], 2);
}
