// The restore manager's rules for registrations made during a broadcast.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/restore_manager.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Logs its calls; an optional action runs inside each callback.
struct Resource : IRestore3DResource {
  // The log is borrowed and has to outlive the resource; sharing one log records the order of
  // calls across resources.
  Resource(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void Release() override { Call("release"); }
  void Restore() override { Call("restore"); }
  void Discard() override { Call("discard"); }
  // Logs before running the action, so the call is recorded before the action changes any
  // registration.
  void Call(const std::string& what) {
    log->push_back(name + " " + what);
    if (action) action();
  }
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> action;
};

class RestoreManagerTest : public ::testing::Test {
 protected:
  // A private manager per test; keys are made-up window handles.
  CRestore3DResourceManager manager_;
  HWND key_ = reinterpret_cast<HWND>(0x10);
  HWND other_ = reinterpret_cast<HWND>(0x20);
  std::vector<std::string> log_;
};

// Adding the same resource twice under one key counts once; a second key makes a second entry.
// Unregister takes out a single entry, the oldest, so key_ goes first and the one logged release
// comes from other_. The next Unregister removes that entry as well.
TEST_F(RestoreManagerTest, OneEntryPerKeyAndUnregisterRemovesTheFirst) {
  Resource a(&log_, "a");
  manager_._Add(&a, key_);
  manager_._Add(&a, key_);
  EXPECT_EQ(manager_.CountEntries(&a), 1);
  manager_._Add(&a, other_);
  EXPECT_EQ(manager_.CountEntries(&a), 2);
  manager_.Unregister(&a);
  manager_.ReleaseAll(key_);
  manager_.ReleaseAll(other_);
  EXPECT_EQ(log_, std::vector<std::string>{"a release"});
  manager_.Unregister(&a);
  manager_.Unregister(&a);  // not registered: nothing
  EXPECT_EQ(manager_.CountEntries(&a), 0);
}

TEST_F(RestoreManagerTest, ACallbackCannotUnregisterOrRegisterItself) {
  Resource a(&log_, "a");
  // Runs in both broadcasts, each time trying to drop and re-add its own resource. The outcome is
  // one call per broadcast and still one entry.
  a.action = [&] {
    manager_.Unregister(&a);
    manager_._Add(&a, key_);
  };
  manager_._Add(&a, key_);
  manager_.ReleaseAll(key_);
  manager_.RestoreAll(key_);
  EXPECT_EQ(log_, (std::vector<std::string>{"a release", "a restore"}));
  EXPECT_EQ(manager_.CountEntries(&a), 1);
}

TEST_F(RestoreManagerTest, ResourcesRemovedByAnEarlierCallbackAreNotCalled) {
  Resource a(&log_, "a"), b(&log_, "b"), c(&log_, "c");
  // b is removed while the walk stands at a. It must be skipped, and c, which follows it, must
  // still be reached.
  a.action = [&] { manager_.Unregister(&b); };
  manager_._Add(&a, key_);
  manager_._Add(&b, key_);
  manager_._Add(&c, key_);
  manager_.ReleaseAll(key_);
  EXPECT_EQ(log_, (std::vector<std::string>{"a release", "c release"}));
  EXPECT_EQ(manager_.CountEntries(&b), 0);
}

TEST_F(RestoreManagerTest, ResourcesAddedByACallbackWaitForTheNextBroadcast) {
  Resource a(&log_, "a"), b(&log_, "b"), late(&log_, "late");
  // Adds late in the middle of the release broadcast. It gets no release, but takes its place
  // after b and is called in the restore that follows.
  a.action = [&] {
    manager_._Add(&late, key_);
    a.action = nullptr;
  };
  manager_._Add(&a, key_);
  manager_._Add(&b, key_);
  manager_.ReleaseAll(key_);
  manager_.RestoreAll(key_);
  EXPECT_EQ(log_, (std::vector<std::string>{"a release", "b release", "a restore", "b restore", "late restore"}));
}

TEST_F(RestoreManagerTest, RegisteredAndGoneWithinOneBroadcastIsNeverCalled) {
  Resource a(&log_, "a"), b(&log_, "b");
  {
    // Lives only in this block, so it is already destroyed when RestoreAll runs; an entry left
    // behind would call into a dead object.
    Resource brief(&log_, "brief");
    a.action = [&] { manager_._Add(&brief, key_); };
    b.action = [&] { manager_.Unregister(&brief); };
    manager_._Add(&a, key_);
    manager_._Add(&b, key_);
    manager_.ReleaseAll(key_);
    // Both actions hold a reference to brief and would run again in RestoreAll, so they are
    // cleared before it goes out of scope.
    a.action = b.action = nullptr;
    EXPECT_EQ(manager_.CountEntries(&brief), 0);
  }
  manager_.RestoreAll(key_);
  EXPECT_EQ(log_, (std::vector<std::string>{"a release", "b release", "a restore", "b restore"}));
}

TEST_F(RestoreManagerTest, BroadcastsReachOnlyTheirKey) {
  Resource a(&log_, "a"), b(&log_, "b");
  manager_._Add(&a, key_);
  manager_._Add(&b, other_);
  manager_.DiscardAll(other_);
  // No resource is registered under 0x30, so this broadcast calls nothing.
  manager_.DiscardAll(reinterpret_cast<HWND>(0x30));
  EXPECT_EQ(log_, std::vector<std::string>{"b discard"});
}

}  // namespace
}  // namespace VeskGameSDK4th::Base::Graphics
