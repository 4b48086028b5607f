/*
 * Checks which waits an auto-reset and a manual-reset event release, and that IsSet follows Set
 * and Reset rather than the waits.
 */
#include "base/event.h"

#include <gtest/gtest.h>

#include <thread>

using VeskGameSDK4th::Base::CEvent;
using VeskGameSDK4th::Base::CEventManual;

TEST(Event, AutoResetReleasesOneWaitButRemembersItsSetState) {
  CEvent event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  event.Set();
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  // The first wait used up the signal, but the flag stays until Reset().
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

TEST(Event, ManualResetReleasesEveryWaitUntilReset) {
  CEventManual event;
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  event.Set();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  event.Reset();
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
  EXPECT_FALSE(event.IsSet());
}

TEST(Event, InfiniteWaitIsReleasedByAnotherThread) {
  CEvent event;
  std::thread setter([&] { event.Set(); });
  // Either order works: a Set() that comes first stays signalled until this wait takes it.
  EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Event, ClosedEventFailsWaitsButStillFollowsSetAndReset) {
  CEvent event;
  event.Close();
  EXPECT_EQ(event.GetHandle(), nullptr);
  EXPECT_EQ(event.Wait(0), WAIT_FAILED);
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Create());
  // Create() starts unsignalled; the Set() made while closed is not carried over.
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}
