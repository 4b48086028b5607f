#include "screens/start_up/change_window_type.h"

#include <gtest/gtest.h>

#include "support/user_folder.h"
#include "talk/config_slots.h"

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
