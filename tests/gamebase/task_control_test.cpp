/*
 * Checks the order in which a CTaskControl calls, tells and frees its tasks, by comparing log
 * lines. Probes and factories write "name:call" lines into one shared log, and Take hands them
 * over and empties it, so a bare Take before a step drops the lines of the setup. The onUpdate and
 * onRemove hooks change the container from inside its own walk, where an entry is told of its
 * removal at once but freed only when the walk ends.
 */
#include "gamebase/task_control.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "task_control_probe.h"

namespace {

using namespace VeskGameSDK4th::GameBase;
using task_probe::Log;
using task_probe::Probe;
using task_probe::ProbeFactory;
using Lines = std::vector<std::string>;

class TaskControlTest : public ::testing::Test {
 protected:
  Probe* Add(int id, const std::string& name) {
    auto* p = new Probe(&log, name);
    // The last argument hands the probe over: the container deletes it, so tests must not.
    EXPECT_TRUE(tc.AddTask(p, id, true));
    return p;
  }
  Log log;
  // Declared after the log so that it is destroyed first: tasks still inside then write their last
  // lines into a living log.
  CTaskControl tc;
};

TEST_F(TaskControlTest, UpdatesFromHighestIdAndDrawsHighestLast) {
  // Added out of id order, so that the expected lines can only come from sorting by id, not from
  // the order of adding.
  Add(10, "a");
  Add(30, "c");
  Add(20, "b");
  log.Take();
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"c:Update", "b:Update", "a:Update"}));
  tc.Draw();
  EXPECT_EQ(log.Take(), (Lines{"a:Draw", "b:Draw", "c:Draw"}));
  tc.DrawCapture();
  EXPECT_EQ(log.Take(), (Lines{"a:DrawCapture", "b:DrawCapture", "c:DrawCapture"}));
  EXPECT_EQ(tc.GetTaskIdAt(0), 30);
  EXPECT_EQ(tc.GetTaskIdAt(2), 10);
  // Three tasks fill the indexes 0 to 2, so 3 is the first one past the end; both sides of the
  // range give the same lowest int.
  EXPECT_EQ(tc.GetTaskIdAt(3), static_cast<int>(0x80000000u));
  EXPECT_EQ(tc.GetTaskIdAt(-1), static_cast<int>(0x80000000u));
}

TEST_F(TaskControlTest, UsedIdAndNullTaskAreRefusedWithoutOnAdd) {
  Add(1, "a");
  log.Take();
  Probe other(&log, "b");
  EXPECT_FALSE(tc.AddTask(&other, 1, false));
  EXPECT_FALSE(tc.AddTask(nullptr, 2, false));
  EXPECT_TRUE(log.Take() == (Lines{}));
  // An unknown task gives 0 here, not the lowest int that a bad index gives.
  EXPECT_EQ(tc.GetTaskId(&other), 0);
  EXPECT_FALSE(tc.SuspendTask(&other));
  EXPECT_EQ(tc.GetTaskCount(), 1);
}

// A task removing itself in its update: OnRemove at once, not found any
// more, deleted by the flush after the walk (through factory, destructor or
// not at all when detached), not drawn that frame.
TEST_F(TaskControlTest, SelfRemovalInUpdateIsFreedByTheFlush) {
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    log.Take();
    ProbeFactory factory(&log);
    Probe* self = nullptr;
    Probe detached(&log, "d");
    if (how == 0) {
      ASSERT_TRUE(tc.AddTaskFromFactory(5, 5, &factory));
      self = factory.last;
    } else if (how == 1) {
      self = Add(5, "s5#1");
    } else {
      ASSERT_TRUE(tc.AddTask(&detached, 5, true));
      // The probe lives on the stack, so ownership must be given up before the removal: the flush
      // would otherwise delete it.
      ASSERT_TRUE(tc.DetachTaskById(5));
      self = &detached;
    }
    Add(1, "low");
    log.Take();
    self->onUpdate = [&] {
      tc.RemoveTask(self);
      log.Add(tc.IsExistTaskById(5) ? "found" : "gone");
      // Logged after the removal from inside the same update: the task must stay alive until its
      // own update has returned.
      log.Add("end of update");
    };
    // The flush that ends the walk may delete the task: keep its name first.
    const std::string name = self->Name();
    tc.Update();
    // Id 5 is walked before id 1, so "low:Update" comes between the removal and the freeing. For
    // how = 0 the end is "Destroy s5#1", then "s5#1:Delete"; for 1 only the delete; for 2 neither.
    Lines want = {name + ":Update", name + ":OnRemove", "gone", "end of update", "low:Update"};
    if (how == 0) want.push_back("Destroy s5#1");
    if (how != 2) want.push_back(name + ":Delete");
    EXPECT_EQ(log.Take(), want);
    tc.Draw();
    EXPECT_EQ(log.Take(), (Lines{"low:Draw"}));
    // Frees id 1 for the next round, whose Add would otherwise be refused.
    tc.RemoveAllTask();
  }
}

TEST_F(TaskControlTest, IdFreedDuringWalkCanBeReusedAtOnce) {
  Probe* a = Add(7, "a");
  a->onUpdate = [&] {
    // The entry of a is only flagged here, yet its id must already count as free for the add that
    // follows.
    tc.RemoveTaskById(7);
    auto* b = new Probe(&log, "b");
    log.Add(tc.AddTask(b, 7, true) ? "added" : "refused");
    log.Add(tc.GetTask(7) == b ? "b found" : "b missing");
  };
  log.Take();
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"a:Update", "a:OnRemove", "b:OnAdd", "added", "b found", "a:Delete"}));
  // Added during the update: drawn in the same frame, updated from the next.
  tc.Draw();
  EXPECT_EQ(log.Take(), (Lines{"b:Draw"}));
}

TEST_F(TaskControlTest, RemoveAllDuringWalkKeepsTasksAddedInThatWalk) {
  Probe* a = Add(2, "a");
  Add(1, "b");
  a->onUpdate = [&] {
    tc.AddTask(new Probe(&log, "n"), 9, true);
    tc.RemoveAllTask();
    log.Add("count " + std::to_string(tc.GetTaskCount()));
  };
  log.Take();
  tc.Update();
  // Both old tasks are told at once, and b is never updated although the walk had not reached it.
  // The count of 1 is n alone, which was added before the remove-all but in the same walk.
  EXPECT_EQ(log.Take(), (Lines{"a:Update", "n:OnAdd", "a:OnRemove", "b:OnRemove", "count 1", "a:Delete", "b:Delete"}));
  EXPECT_EQ(tc.GetTaskIdAt(0), 9);
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"n:Update"}));
}

// While its OnRemove runs a task is still in its container, by task and by
// id, and so is every task a remove-all has yet to reach; a second remove
// from inside changes nothing. Then the entry is flagged or freed.
TEST_F(TaskControlTest, OnRemoveRunsWhileTheTaskIsStillThere) {
  enum How { kById, kInWalk, kAll, kAllInWalk };
  for (How how : {kById, kInWalk, kAll, kAllInWalk}) {
    SCOPED_TRACE(how);
    // The higher id makes a the first one a remove-all reaches, so b must still be found from a's
    // OnRemove.
    Probe* a = Add(2, "a");
    Probe* b = Add(1, "b");
    a->onRemove = [&] {
      log.Add(tc.IsExistTask(a) && tc.GetTask(2) == a ? "a there" : "a gone");
      log.Add(tc.IsExistTaskById(1) ? "b there" : "b gone");
      tc.RemoveTask(a);
    };
    log.Take();
    auto remove = [&] {
      if (how == kById || how == kInWalk) {
        tc.RemoveTaskById(2);
      } else {
        tc.RemoveAllTask();
      }
    };
    if (how == kInWalk || how == kAllInWalk) {
      // The walk reaches b after a, so a has already had its update when b removes it.
      b->onUpdate = remove;
      tc.Update();
    } else {
      remove();
    }
    Lines got = log.Take();
    // Only the walk cases have update lines; without them all four cases can be held against the
    // same expected start.
    std::erase_if(got, [](const std::string& l) { return l.ends_with(":Update"); });
    const Lines before = {"a:OnRemove", "a there", "b there"};
    EXPECT_EQ(Lines(got.begin(), got.begin() + 3), before);
    EXPECT_EQ(std::count(got.begin(), got.end(), "a:OnRemove"), 1);
    // Exactly one delete shows that the second remove from inside OnRemove did not free the task
    // twice.
    EXPECT_EQ(std::count(got.begin(), got.end(), "a:Delete"), 1);
    EXPECT_FALSE(tc.IsExistTaskById(2));
    // Removing only id 2 leaves b behind, and the next round needs id 1 again.
    tc.RemoveAllTask();
    log.Take();
  }
}

TEST_F(TaskControlTest, CountedSuspension) {
  Probe* a = Add(1, "a");
  log.Take();
  EXPECT_FALSE(tc.ResumeTask(a));
  EXPECT_TRUE(tc.SuspendTask(a));
  EXPECT_TRUE(tc.SuspendTaskById(1));
  EXPECT_TRUE(tc.ResumeTask(a));
  // Two suspends and one resume leave a count of 1, so the task still rests; the task itself hears
  // only the first suspend and the last resume.
  EXPECT_TRUE(tc.IsSuspendTask(a));
  tc.Update();
  tc.Draw();
  EXPECT_EQ(log.Take(), (Lines{"a:Suspend"}));
  EXPECT_TRUE(tc.ResumeTaskById(1));
  EXPECT_FALSE(tc.ResumeTaskById(1));
  EXPECT_FALSE(tc.IsSuspendTaskById(1));
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"a:Resume", "a:Update"}));
  // The container's own suspend reaches every task once per level.
  tc.Suspend();
  tc.Suspend();
  tc.Resume();
  EXPECT_EQ(log.Take(), (Lines{"a:Suspend"}));
  tc.Resume();
  // One resume more than there were suspends: it must pass without a second "a:Resume".
  tc.Resume();
  EXPECT_EQ(log.Take(), (Lines{"a:Resume"}));
}

TEST_F(TaskControlTest, RestoreReachesSuspendedStoppedAndPendingTasks) {
  Probe* a = Add(3, "a");
  Add(2, "b");
  Add(1, "c");
  tc.SuspendTaskById(2);
  tc.SetStopUpdateById(1, true);
  tc.SetStopDrawById(1, true);
  a->onUpdate = [&] {
    tc.AddTask(new Probe(&log, "p"), 4, true);
    tc.Restore();
  };
  log.Take();
  tc.Update();
  // The suspended b and the stopped c get no update but are restored. The pending p comes last
  // although its id 4 is the highest, as it has not joined the walk yet; the draw below has it in
  // id order.
  EXPECT_EQ(log.Take(), (Lines{"a:Update", "p:OnAdd", "a:Restore", "b:Restore", "c:Restore", "p:Restore"}));
  tc.Draw();
  EXPECT_EQ(log.Take(), (Lines{"a:Draw", "p:Draw"}));
  EXPECT_TRUE(tc.IsStopUpdateById(1));
  EXPECT_TRUE(tc.IsStopDrawById(1));
  tc.SetStopDrawAll(false);
  EXPECT_FALSE(tc.IsStopDrawById(1));
}

TEST_F(TaskControlTest, ChangeIdReordersAndRefusesUsedIds) {
  Probe* a = Add(1, "a");
  Add(2, "b");
  EXPECT_FALSE(tc.ChangeTaskIdById(1, 2));
  // A task's own id counts as used too, so a change to the same id is refused; the next line tries
  // an id that no task has.
  EXPECT_FALSE(tc.ChangeTaskIdById(1, 1));
  EXPECT_FALSE(tc.ChangeTaskIdById(5, 6));
  EXPECT_TRUE(tc.ChangeTaskId(a, 3));
  EXPECT_EQ(tc.GetTaskIdAt(0), 3);
  EXPECT_EQ(tc.GetTaskId(a), 3);
  log.Take();
  tc.Update();
  EXPECT_EQ(log.Take(), (Lines{"a:Update", "b:Update"}));
}

TEST_F(TaskControlTest, OutsideAWalkRemovalIsImmediateAndDetachedTasksSurvive) {
  ProbeFactory factory(&log);
  factory.refuse = {4};
  EXPECT_FALSE(tc.AddTaskFromFactory(4, 4, &factory));
  EXPECT_TRUE(tc.AddTaskFromFactory(3, 3, &factory));
  EXPECT_TRUE(tc.IsOwnTaskById(3));
  // Lives on the stack and is added without ownership. The container outlives this function, so it
  // must be emptied before the probe goes.
  Probe keep(&log, "k");
  EXPECT_TRUE(tc.AddTask(&keep, 8, false));
  EXPECT_FALSE(tc.IsOwnTask(&keep));
  log.Take();
  tc.RemoveTaskById(3);
  // No walk is running, so telling and freeing follow each other within the call.
  EXPECT_EQ(log.Take(), (Lines{"s3#1:OnRemove", "Destroy s3#1", "s3#1:Delete"}));
  tc.Clear();
  EXPECT_EQ(log.Take(), (Lines{"k:OnRemove"}));
  EXPECT_TRUE(tc.IsEmpty());
}

TEST_F(TaskControlTest, DestructorRemovesEverything) {
  // On the heap so that the test picks the moment of destruction; the factory below must still
  // exist then, as its task is freed through it.
  auto* inner = new CTaskControl;
  inner->AddTask(new Probe(&log, "a"), 1, true);
  ProbeFactory factory(&log);
  inner->AddTaskFromFactory(2, 2, &factory);
  log.Take();
  delete inner;
  EXPECT_EQ(log.Take(), (Lines{"s2#1:OnRemove", "Destroy s2#1", "s2#1:Delete", "a:OnRemove", "a:Delete"}));
}

}  // namespace
