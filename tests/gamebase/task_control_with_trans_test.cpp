#include "gamebase/task_control_with_trans.h"

#include <gtest/gtest.h>

#include "task_control_probe.h"
#include "task_control_runner.h"

namespace {

using namespace VeskGameSDK4th::GameBase;
using task_probe::Log;
using task_probe::Probe;
using task_probe::ProbeFactory;
using task_probe::RecordingRunner;
using Lines = std::vector<std::string>;

constexpr int kAbsent = static_cast<int>(0x80000000u);

class TransContainerTest : public ::testing::Test {
 protected:
  TransContainerTest() { tc.SetTransiterForTest(&runner); }
  Probe* Add(int id, const std::string& name, bool now) {
    auto* p = new Probe(&log, name);
    EXPECT_TRUE(now ? tc.AddTaskNow(p, id, true) : tc.AddTask(p, id, true));
    return p;
  }
  // One frame: update then draw; the log of the frame.
  Lines Frame() {
    log.Take();
    tc.Update();
    tc.Draw();
    return log.Take();
  }
  Log log;
  RecordingRunner runner{&log};
  CTaskControlWithTrans tc;
};

TEST_F(TransContainerTest, PlainOrderAndAbsentId) {
  Add(10, "a", true);
  Add(30, "c", true);
  Add(20, "b", true);
  EXPECT_EQ(Frame(), (Lines{"c:Update", "b:Update", "a:Update", "a:Draw", "b:Draw", "c:Draw"}));
  Probe stranger(&log, "x");
  EXPECT_EQ(tc.GetTaskId(&stranger), kAbsent);
  EXPECT_EQ(tc.GetTaskIdAt(3), kAbsent);
  EXPECT_EQ(tc.GetTaskIdAt(0), 30);
  EXPECT_FALSE(tc.AddTaskNow(&stranger, 20, false));
}

// A task that draws the container from its OnAdd (a scene calling a menu
// at once, which captures the screen) must not be taken for gone.
TEST_F(TransContainerTest, AFlushFromInsideOnAddKeepsTheNewTask) {
  struct Drawing : ITask {
    CTaskControlWithTrans* tc = nullptr;
    bool* alive = nullptr;
    void OnAdd() override { tc->DrawCapture(); }
    void Update() override {}
    void Draw() override {}
    void Restore() override {}
    void Suspend() override {}
    void Resume() override {}
    void OnRemove() override {}
    ~Drawing() override { *alive = false; }
  };
  bool alive[2] = {true, true};
  for (int now : {0, 1}) {
    auto* task = new Drawing;
    task->tc = &tc;
    task->alive = &alive[now];
    ASSERT_TRUE(now ? tc.AddTaskNow(task, 5 + now, true) : tc.AddTask(task, 5 + now, true));
    EXPECT_TRUE(alive[now]);
    EXPECT_EQ(tc.GetTask(5 + now), task);
    Frame();
    EXPECT_TRUE(alive[now]);
  }
  // Emptied here, while the flags the tasks write on their way out still stand.
  tc.Clear();
  EXPECT_FALSE(alive[0]);
  EXPECT_FALSE(alive[1]);
}

TEST_F(TransContainerTest, DeferredAddWaitsForTheTransition) {
  Add(1, "a", true);
  log.Take();
  Add(2, "b", false);
  EXPECT_EQ(log.Take(), (Lines{"b:OnAdd"}));
  EXPECT_TRUE(tc.IsExistTaskById(2));
  EXPECT_EQ(tc.GetTaskCount(), 2);
  EXPECT_EQ(Frame(), (Lines{"a:Update", "a:Draw"}));
  EXPECT_TRUE(tc.BeginTransition(1, 4));
  // Begun outside an update: the first frame drawn shows level 0.
  log.Take();
  tc.Draw();
  EXPECT_EQ(log.Take(), (Lines{"R:BeginRenderOld", "a:Draw", "R:EndRenderOld", "R:BeginRenderNew", "a:Draw", "b:Draw",
                               "R:EndRenderNew", "R:Draw 0"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:BeginRenderOld", "a:Draw", "R:EndRenderOld", "R:BeginRenderNew",
                            "a:Draw", "b:Draw", "R:EndRenderNew", "R:Draw 256"}));
}

// A deferred removal and an add under the same id: both run during the
// transition, the old one only in the old picture, and it leaves at the
// first flush after the end.
TEST_F(TransContainerTest, RemoveAndReAddOfOneId) {
  Add(5, "old", true);
  tc.RemoveTaskById(5);
  EXPECT_FALSE(tc.IsExistTaskById(5));
  Add(5, "new", false);
  log.Take();
  EXPECT_TRUE(tc.BeginTransition(1, 2));
  EXPECT_EQ(log.Take(), (Lines{"R:Create 1"}));
  EXPECT_EQ(Frame(), (Lines{"new:Update", "old:Update", "R:BeginRenderOld", "old:Draw", "R:EndRenderOld",
                            "R:BeginRenderNew", "new:Draw", "R:EndRenderNew", "R:Draw 512"}));
  EXPECT_EQ(Frame(), (Lines{"new:Update", "old:Update", "R:ReleaseTrans", "old:OnRemove", "old:Delete", "new:Draw"}));
  EXPECT_EQ(Frame(), (Lines{"new:Update", "new:Draw"}));
}

TEST_F(TransContainerTest, DeferredSuspendAndResume) {
  Probe* a = Add(5, "a", true);
  Add(8, "b", false);
  tc.SuspendTaskById(5);
  EXPECT_TRUE(tc.IsSuspendTask(a));
  log.Take();
  tc.BeginTransition(1, 2);
  // Still running and in the old picture, not in the new one.
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:BeginRenderOld", "a:Draw", "R:EndRenderOld", "R:BeginRenderNew",
                            "b:Draw", "R:EndRenderNew", "R:Draw 512"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:ReleaseTrans", "a:Suspend", "b:Draw"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "b:Draw"}));

  // Back: b leaves, a's resume is told when the transition begins and a runs
  // in the new picture from the first frame.
  tc.RemoveTaskById(8);
  tc.ResumeTaskById(5);
  EXPECT_FALSE(tc.IsSuspendTask(a));
  log.Take();
  tc.BeginTransition(1, 2);
  EXPECT_EQ(log.Take(), (Lines{"a:Resume", "R:Create 1"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:BeginRenderOld", "b:Draw", "R:EndRenderOld", "R:BeginRenderNew",
                            "a:Draw", "R:EndRenderNew", "R:Draw 512"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:ReleaseTrans", "b:OnRemove", "b:Delete", "a:Draw"}));
}

// Fault mended: a deferred resume of a task that is not suspended used to
// take its count below 0, after which it never ran again.
TEST_F(TransContainerTest, DeferredResumeOfARunningTaskKeepsItRunning) {
  Add(1, "a", true);
  tc.ResumeTaskById(1);
  tc.ResumeTaskById(1);
  tc.BeginTransition(1, 1);
  EXPECT_EQ(Frame(), (Lines{"a:Update", "R:ReleaseTrans", "a:Draw"}));
  EXPECT_EQ(Frame(), (Lines{"a:Update", "a:Draw"}));
  // And one suspend afterwards suspends it.
  tc.SuspendTaskById(1);
  tc.BeginTransition(1, 1);
  EXPECT_EQ(Frame(), (Lines{"a:Update", "R:ReleaseTrans", "a:Suspend"}));
  EXPECT_EQ(Frame(), (Lines{}));
}

// Fault mended: Clear from inside a walk used to free entries the walk
// still held. Now the flush ending the walk tells and frees them.
TEST_F(TransContainerTest, ClearDuringAWalk) {
  Probe* a = Add(3, "a", true);
  Add(2, "b", true);
  Add(1, "c", true);
  a->onUpdate = [&] {
    tc.Clear();
    log.Add("cleared " + std::to_string(tc.GetTaskCount()));
  };
  log.Take();
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"a:Update", "cleared 0", "b:Update", "c:Update", "a:OnRemove", "a:Delete", "b:OnRemove",
                               "b:Delete", "c:OnRemove", "c:Delete"}));
  EXPECT_EQ(Frame(), (Lines{}));
  // Also from a draw inside a transition.
  Probe* d = Add(4, "d", true);
  Add(5, "e", false);
  tc.BeginTransition(1, 4);
  d->onDraw = [&] { tc.Clear(); };
  log.Take();
  tc.Draw();
  Lines got = log.Take();
  EXPECT_EQ(got.back(), "e:Delete");
  EXPECT_FALSE(tc.IsInTransition());
}

TEST_F(TransContainerTest, ImmediateFormsAndFailedCreation) {
  Probe* a = Add(1, "a", true);
  Add(2, "b", false);
  runner.refuse = {7};
  log.Take();
  EXPECT_FALSE(tc.BeginTransition(7, 10));
  EXPECT_EQ(log.Take(), (Lines{"R:Create 7 failed", "R:ReleaseTrans"}));
  EXPECT_FALSE(tc.IsInTransition());
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "a:Draw", "b:Draw"}));
  tc.SuspendTaskNow(a);
  tc.SuspendTaskNow(a);
  tc.ResumeTaskNow(a);
  EXPECT_EQ(log.Take(), (Lines{"a:Suspend"}));
  EXPECT_EQ(Frame(), (Lines{"b:Update", "b:Draw"}));
  tc.ResumeTaskByIdNow(1);
  tc.ResumeTaskByIdNow(1);
  tc.ChangeTaskIdNow(a, 3);
  EXPECT_EQ(log.Take(), (Lines{"a:Resume"}));
  EXPECT_EQ(Frame(), (Lines{"a:Update", "b:Update", "b:Draw", "a:Draw"}));
  tc.RemoveTaskNow(a);
  EXPECT_EQ(Frame(), (Lines{"a:OnRemove", "a:Delete", "b:Update", "b:Draw"}));
  ProbeFactory factory(&log);
  factory.refuse = {9};
  EXPECT_FALSE(tc.AddTaskFromFactoryNow(9, 9, &factory));
  EXPECT_TRUE(tc.AddTaskFromFactoryNow(4, 4, &factory));
  EXPECT_EQ(log.Take(), (Lines{"Create 9 null", "Create s4#1", "s4#1:OnAdd"}));
  tc.RemoveAllTaskNow();
  EXPECT_EQ(Frame(), (Lines{"b:OnRemove", "b:Delete", "s4#1:OnRemove",
                            "Destroy s4#1", "s4#1:Delete"}));
  EXPECT_TRUE(tc.IsEmpty());
}

TEST_F(TransContainerTest, DeferredIdChangeShowsInTheNewPictureOrder) {
  Probe* a = Add(1, "a", true);
  Add(2, "b", true);
  tc.ChangeTaskId(a, 3);
  EXPECT_EQ(tc.GetTaskId(a), 1);
  tc.BeginTransition(1, 2);
  EXPECT_EQ(Frame(), (Lines{"b:Update", "a:Update", "R:BeginRenderOld", "a:Draw", "b:Draw", "R:EndRenderOld",
                            "R:BeginRenderNew", "b:Draw", "a:Draw", "R:EndRenderNew", "R:Draw 512"}));
  Frame();
  EXPECT_EQ(tc.GetTaskId(a), 3);
  EXPECT_EQ(Frame(), (Lines{"a:Update", "b:Update", "b:Draw", "a:Draw"}));
}

// Levels drawn per frame for fade forms and plain transitions begun
// outside an update.
TEST_F(TransContainerTest, FadeLevels) {
  Add(1, "a", true);
  struct Case {
    int out, hold, in;
    std::vector<int> levels;
  } cases[] = {
      {2, 2, 2, {0, 127, 255, 255, 255, 128}},
      {-1, 2, 2, {255, 255, 255, 128}},
      {2, 2, -1, {0, 127, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out * 100 + c.in);
    runner.levels.clear();
    EXPECT_TRUE(tc.BeginFadeTransition(1, 99, c.out, c.hold, c.in));
    for (int i = 0; i < 20 && tc.IsInTransition(); ++i) {
      tc.Draw();
      tc.Update();
    }
    EXPECT_FALSE(tc.IsInTransition());
    EXPECT_EQ(runner.levels, c.levels);
  }
}

TEST_F(TransContainerTest, RestoreReachesEveryEntryAndFactoryIsHandedOn) {
  Add(1, "a", true);
  Add(2, "b", false);
  tc.RemoveTaskById(1);
  Probe* s = Add(3, "s", true);
  tc.SuspendTaskNow(s);
  log.Take();
  tc.Restore();
  EXPECT_EQ(log.Take(), (Lines{"a:Restore", "b:Restore", "s:Restore"}));
  tc.SetTransFactory(nullptr);
  EXPECT_EQ(log.Take(), (Lines{"R:SetFactory"}));
}

TEST_F(TransContainerTest, MotionBlurStaysOffWithoutADevice) {
  EXPECT_TRUE(tc.StartMotionBlur(200));
  EXPECT_FALSE(tc.IsMotionBlur());
}

}  // namespace
