#include "gamebase/scene_task_control.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "task_control_probe.h"
#include "task_control_runner.h"

namespace {

using namespace VeskGameSDK4th::GameBase;
using task_probe::Log;
using task_probe::ProbeFactory;
using task_probe::RecordingRunner;
using Lines = std::vector<std::string>;

class SceneControlTest : public ::testing::Test {
 protected:
  SceneControlTest() {
    sc.GetTaskControl().SetTransiterForTest(&runner);
    sc.SetSceneFactory(&factory);
  }
  // One frame of the application loop; its log.
  Lines Frame() {
    log.Take();
    sc.Update();
    sc.Draw();
    return log.Take();
  }
  // The first scene, as the owner starts it.
  void Start(int kind) {
    sc.RequestJumpScene(kind);
    sc.RequestTransition(0, 0);
    Frame();
  }
  std::vector<std::pair<int, bool>> Stack() const {
    std::vector<std::pair<int, bool>> out;
    for (const SceneStackEntry& e : sc.GetSceneStack()) out.emplace_back(e.sceneKind, e.keep);
    return out;
  }
  Log log;
  RecordingRunner runner{&log};
  ProbeFactory factory{&log};
  CSceneTaskControl sc;
};

TEST_F(SceneControlTest, FirstSceneAndJumpWithTransition) {
  sc.RequestJumpScene(1);
  EXPECT_FALSE(sc.IsInTransition());
  EXPECT_TRUE(sc.RequestTransition(0, 0));
  EXPECT_TRUE(sc.IsInTransition());
  // A transition over 0 frames shows nothing.
  EXPECT_EQ(Frame(), (Lines{"Create s1#1", "s1#1:OnAdd", "R:Create 0", "s1#1:Update", "R:ReleaseTrans", "s1#1:Draw"}));
  EXPECT_FALSE(sc.IsInTransition());

  sc.RequestJumpScene(2);
  sc.RequestTransition(1, 3);
  EXPECT_TRUE(sc.IsInTransition());
  EXPECT_EQ(Frame(), (Lines{"Create s2#1", "s2#1:OnAdd", "R:Create 1", "s2#1:Update", "s1#1:Update", "R:BeginRenderOld",
                            "s1#1:Draw", "R:EndRenderOld", "R:BeginRenderNew", "s2#1:Draw", "R:EndRenderNew",
                            "R:Draw 341"}));
  EXPECT_TRUE(sc.IsInTransition());
  Frame();
  EXPECT_TRUE(sc.IsInTransition());
  EXPECT_EQ(Frame(), (Lines{"s2#1:Update", "s1#1:Update", "R:ReleaseTrans", "s1#1:OnRemove", "Destroy s1#1",
                            "s1#1:Delete", "s2#1:Draw"}));
  EXPECT_FALSE(sc.IsInTransition());
  EXPECT_EQ(sc.GetCurrentScene(), 2);
}

// Transitions begun by the scene control start inside the update that steps
// them: over n frames they show n-1 frames at 1024*k/n.
TEST_F(SceneControlTest, TransitionFramesAndLevels) {
  Start(1);
  for (int n : {0, 1, 2, 30}) {
    SCOPED_TRACE(n);
    runner.levels.clear();
    sc.RequestJumpScene(n % 2 == 0 ? 2 : 1);
    sc.RequestTransition(1, n);
    for (int i = 0; i < 40; ++i) Frame();
    std::vector<int> want;
    for (int k = 1; k < n; ++k) want.push_back(1024 * k / n);
    EXPECT_EQ(runner.levels, want);
  }
}

TEST_F(SceneControlTest, FastCallAndReturnKeepTheCaller) {
  Start(5);
  sc.RequestCallFastScene(8);
  sc.RequestTransition(1, 2);
  Lines all = Frame();
  for (const auto& l : Frame()) all.push_back(l);
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{5, true}}));
  sc.RequestReturnScene();
  sc.RequestTransition(1, 2);
  for (int i = 0; i < 3; ++i)
    for (const auto& l : Frame()) all.push_back(l);
  log.lines = all;
  // Runs through the call's transition, suspended at its end, resumed when
  // the return's transition begins and in its new picture from the start.
  EXPECT_EQ(log.Filter("s5#"), (Lines{"s5#1:Update", "s5#1:Draw", "s5#1:Update", "s5#1:Suspend", "s5#1:Resume",
                                      "s5#1:Update", "s5#1:Draw", "s5#1:Update", "s5#1:Draw", "s5#1:Update",
                                      "s5#1:Draw"}));
  EXPECT_EQ(log.Filter("s5#1:Suspend").size(), 1u);
  EXPECT_EQ(log.Filter("s5#1:Resume").size(), 1u);
  EXPECT_EQ(factory.Created(5), 1);
  EXPECT_EQ(log.Filter("Destroy s8#1").size(), 1u);
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(sc.GetCurrentScene(), 5);
  EXPECT_EQ(Frame(), (Lines{"s5#1:Update", "s5#1:Draw"}));
}

TEST_F(SceneControlTest, CallAndReturnCreateTheCallerAnew) {
  Start(5);
  sc.RequestCallScene(8);
  sc.RequestTransition(1, 2);
  Frame();
  EXPECT_EQ(Frame(), (Lines{"s8#1:Update", "s5#1:Update", "R:ReleaseTrans", "s5#1:OnRemove", "Destroy s5#1",
                            "s5#1:Delete", "s8#1:Draw"}));
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{5, false}}));
  sc.RequestReturnScene();
  sc.RequestTransition(1, 2);
  EXPECT_EQ(Frame()[0], "Create s5#2");
  Frame();
  EXPECT_EQ(Frame(), (Lines{"s5#2:Update", "s5#2:Draw"}));
  EXPECT_EQ(factory.Created(5), 2);
}

TEST_F(SceneControlTest, ReturnOnEmptyStackThenJump) {
  Start(1);
  sc.RequestReturnScene();
  sc.RequestTransition(0, 0);
  EXPECT_EQ(Frame(), (Lines{"R:Create 0", "s1#1:Update", "R:ReleaseTrans", "s1#1:OnRemove", "Destroy s1#1",
                            "s1#1:Delete"}));
  EXPECT_FALSE(sc.HasCurrentScene());
  sc.RequestJumpScene(3);
  sc.RequestTransition(0, 0);
  EXPECT_EQ(Frame(), (Lines{"Create s3#1", "s3#1:OnAdd", "R:Create 0", "s3#1:Update", "R:ReleaseTrans", "s3#1:Draw"}));
  EXPECT_TRUE(sc.HasCurrentScene());
}

TEST_F(SceneControlTest, RequestsRunInQueueOrderAndLaterOnesWait) {
  Start(1);
  sc.RequestJumpScene(2);
  sc.RequestJumpScene(3);
  sc.RequestTransition(0, 0);
  // Queued while the queue is carried out: waits for the next update.
  factory.onCreate = [this](task_probe::Probe* p) {
    if (p->Name() != "s3#1") return;
    factory.onCreate = nullptr;
    sc.RequestJumpScene(4);
  };
  Lines got = Frame();
  log.lines = got;
  EXPECT_EQ(log.Filter("Create"), (Lines{"Create s2#1", "Create s3#1", "R:Create 0"}));
  EXPECT_EQ(sc.GetCurrentScene(), 3);
  EXPECT_EQ(log.Filter("s2#1"), (Lines{"Create s2#1", "s2#1:OnAdd", "s2#1:OnRemove", "Destroy s2#1", "s2#1:Delete"}));
  EXPECT_EQ(sc.GetRequestQueue().size(), 1u);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 4);
}

SceneRequest Request(std::int32_t kind, std::vector<std::int32_t> kinds = {}) {
  SceneRequest r;
  r.kind = kind;
  r.sceneKinds = std::move(kinds);
  return r;
}

// A request of a scene created and removed again in the same update is
// carried out at the next update all the same, as any request made from
// inside a scene.
TEST_F(SceneControlTest, RequestsOfASceneRemovedInTheSameUpdateAreCarriedOut) {
  using R = SceneRequest;
  using Stack = std::vector<std::pair<int, bool>>;
  struct Case {
    const char* name;
    std::vector<SceneRequest> requests;  // after a first jump to 5
    int created;                         // scenes 8 made
    Stack stack;                         // at the end, on scene 9
  };
  const Case cases[] = {
      {"call, return", {Request(R::kCall, {8}), Request(R::kReturn)}, 1, {}},
      {"jump, jump", {Request(R::kJump, {8}), Request(R::kJump, {7})}, 1, {}},
      {"jump, clear", {Request(R::kJump, {8}), Request(R::kClear)}, 1, {}},
      {"fast call, fast call, clear", {Request(R::kCallFast, {8}), Request(R::kCallFast, {7}), Request(R::kClear)}, 1,
       {}},
      {"fast call, fast call, return, return",
       {Request(R::kCallFast, {8}), Request(R::kCallFast, {7}), Request(R::kReturn), Request(R::kReturn)}, 1, {}},
      // The first scene 8 leaves with the second call; the return makes a new one.
      {"call, call, return", {Request(R::kCall, {8}), Request(R::kCall, {7}), Request(R::kReturn)}, 2, {{5, false}}},
      {"call", {Request(R::kCall, {8})}, 1, {{5, false}}},
      {"call, fast call, return", {Request(R::kCall, {8}), Request(R::kCallFast, {7}), Request(R::kReturn)}, 1,
       {{5, false}}},
      {"call, jump without a kind", {Request(R::kCall, {8}), Request(R::kJump)}, 1, {{5, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSceneTaskControl control;
    control.GetTaskControl().SetTransiterForTest(&runner);
    control.SetSceneFactory(&factory);
    control.RequestJumpScene(5);
    control.RequestTransition(0, 0);
    control.Update();
    // Each scene 8 asks for a jump to 9 and a transition as it is created.
    int created = 0;
    factory.onCreate = [&](task_probe::Probe* p) {
      if (p->Name().rfind("s8#", 0) != 0) return;
      ++created;
      control.RequestJumpScene(9);
      control.RequestTransition(0, 0);
    };
    for (const SceneRequest& r : c.requests) control.AddRequest(r);
    control.RequestTransition(0, 0);
    control.Update();
    control.Update();
    factory.onCreate = nullptr;
    EXPECT_EQ(created, c.created);
    EXPECT_TRUE(control.GetRequestQueue().empty());
    EXPECT_EQ(control.GetCurrentScene(), 9);
    EXPECT_TRUE(control.GetTaskControl().IsExistTaskById(9));
    Stack stack;
    for (const SceneStackEntry& e : control.GetSceneStack()) stack.emplace_back(e.sceneKind, e.keep);
    EXPECT_EQ(stack, c.stack);
    EXPECT_EQ(control.GetTaskControl().GetTaskCount(), 1);
  }
}

// Scenes that ask for requests as they start, from a first jump to scene 1:
// each update carries out what the one before asked for, in order.
TEST_F(SceneControlTest, ScenesAskingAsTheyStartEndWhereTheirRequestsLead) {
  using R = SceneRequest;
  using Asks = std::map<int, std::vector<SceneRequest>>;
  struct Case {
    const char* name;
    Asks asks;  // what a scene of the kind asks for as it starts
    int updates;
    int current;
    std::vector<int> stack;  // top first
  };
  const Case cases[] = {
      {"1: jump 2, call 3; 2: call 5",
       {{1, {Request(R::kJump, {2}), Request(R::kCall, {3})}}, {2, {Request(R::kCall, {5})}}}, 3, 5, {3, 2}},
      {"1: jump 8, jump 7; 8: jump 9",
       {{1, {Request(R::kJump, {8}), Request(R::kJump, {7})}}, {8, {Request(R::kJump, {9})}}}, 3, 9, {}},
      {"1: call 8, return; 8: jump 9",
       {{1, {Request(R::kCall, {8}), Request(R::kReturn)}}, {8, {Request(R::kJump, {9})}}}, 4, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSceneTaskControl control;
    control.GetTaskControl().SetTransiterForTest(&runner);
    control.SetSceneFactory(&factory);
    factory.onCreate = [&](task_probe::Probe* p) {
      const int kind = std::stoi(p->Name().substr(1));
      if (!c.asks.count(kind)) return;
      for (const SceneRequest& r : c.asks.at(kind)) {
        control.AddRequest(r);
        control.RequestTransition(0, 0);
      }
    };
    control.RequestJumpScene(1);
    control.RequestTransition(0, 0);
    for (int i = 0; i < c.updates; ++i) control.Update();
    EXPECT_TRUE(control.GetRequestQueue().empty());
    // And stays so.
    for (int i = 0; i < 3; ++i) control.Update();
    factory.onCreate = nullptr;
    EXPECT_EQ(control.GetCurrentScene(), c.current);
    EXPECT_TRUE(control.GetTaskControl().IsExistTaskById(c.current));
    std::vector<int> stack;
    for (const SceneStackEntry& e : control.GetSceneStack()) stack.push_back(e.sceneKind);
    EXPECT_EQ(stack, c.stack);
    EXPECT_EQ(control.GetTaskControl().GetTaskCount(), 1);
  }
}

// A scene whose start calls itself and returns makes two such scenes: the
// requests double every update until the queue's bound, and then each
// update carries out as many, the stack no deeper than one.
TEST_F(SceneControlTest, RequestsThatDoubleEveryUpdateStopAtTheQueuesBound) {
  factory.onCreate = [this](task_probe::Probe*) {
    sc.RequestCallScene(1);
    sc.RequestTransition(0, 0);
    sc.RequestReturnScene();
    sc.RequestTransition(0, 0);
  };
  sc.RequestJumpScene(1);
  sc.RequestTransition(0, 0);
  for (int i = 0; i < 20; ++i) {
    const int before = factory.Created(1);
    sc.Update();
    log.Take();
    EXPECT_LE(factory.Created(1) - before, int(CSceneTaskControl::kMaxQueuedRequests / 2));
    EXPECT_LE(sc.GetRequestQueue().size(), CSceneTaskControl::kMaxQueuedRequests);
    EXPECT_LE(sc.GetSceneStack().size(), 1u);
    EXPECT_LE(sc.GetTaskControl().GetTaskCount(), 1);
  }
  EXPECT_EQ(sc.GetRequestQueue().size(), CSceneTaskControl::kMaxQueuedRequests);
  factory.onCreate = nullptr;
  EXPECT_FALSE(sc.AddRequest(Request(SceneRequest::kJump, {2})));
  EXPECT_FALSE(sc.RequestTransition(0, 0));
}

// A scene kept by a fast call holds its kind: a jump to that kind makes no
// scene, and the jump away from it removes nothing, so the return still
// finds the kept scene.
TEST_F(SceneControlTest, AKeptSceneOutlivesAJumpToItsKind) {
  Start(5);
  sc.RequestCallFastScene(8);
  sc.RequestJumpScene(5);
  sc.RequestJumpScene(3);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 3);
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{5, true}}));
  ASSERT_TRUE(sc.GetTaskControl().IsExistTaskById(5));
  sc.RequestReturnScene();
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 5);
  EXPECT_EQ(Frame(), (Lines{"s5#1:Update", "s5#1:Draw"}));
  EXPECT_EQ(factory.Created(5), 1);
}

// A fast call of the running scene's own kind keeps it and makes none; a
// second fast call then finds the kept scene as the current one and must not
// suspend it again: one return resumes it.
TEST_F(SceneControlTest, AKeptSceneIsSuspendedOnceAsTheCurrentScene) {
  Start(1);
  sc.RequestCallFastScene(1);
  sc.RequestCallFastScene(4);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{1, true}, {1, true}}));
  sc.RequestReturnScene();
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 1);
  EXPECT_FALSE(sc.GetTaskControl().IsSuspendTaskById(1));
  EXPECT_EQ(Frame(), (Lines{"s1#1:Update", "s1#1:Draw"}));
  EXPECT_EQ(factory.Created(1), 1);
}

TEST_F(SceneControlTest, MultiKindCalls) {
  Start(1);
  SceneRequest call;
  call.kind = SceneRequest::kCall;
  call.sceneKinds = {3, 4, 6};
  sc.AddRequest(call);
  sc.RequestTransition(0, 0);
  Frame();
  // All but the last pushed in order (the second-to-last on top); the first created.
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{4, false}, {3, false}, {1, false}}));
  EXPECT_EQ(sc.GetCurrentScene(), 3);
  EXPECT_EQ(factory.Created(3), 1);

  SceneRequest fast;
  fast.kind = SceneRequest::kCallFast;
  fast.sceneKinds = {7, 9};
  sc.ClearRequestQueue();
  sc.AddRequest(fast);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(Stack(), (std::vector<std::pair<int, bool>>{{7, false}, {3, true}, {4, false}, {3, false}, {1, false}}));
  EXPECT_EQ(sc.GetCurrentScene(), 9);
  EXPECT_EQ(factory.Created(7), 0);

  // A call without kinds does nothing.
  SceneRequest empty;
  empty.kind = SceneRequest::kCall;
  sc.AddRequest(empty);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 9);
}

TEST_F(SceneControlTest, ClearSceneStackRemovesKeptScenes) {
  Start(5);
  sc.RequestCallFastScene(8);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_TRUE(sc.GetTaskControl().IsExistTaskById(5));
  sc.ClearSceneStack();
  EXPECT_TRUE(Stack().empty());
  EXPECT_FALSE(sc.GetTaskControl().IsExistTaskById(5));
  EXPECT_EQ(Frame(), (Lines{"s5#1:OnRemove", "Destroy s5#1", "s5#1:Delete", "s8#1:Update", "s8#1:Draw"}));

  // The clear request empties everything.
  SceneRequest clear;
  clear.kind = SceneRequest::kClear;
  sc.AddRequest(clear);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_FALSE(sc.HasCurrentScene());
  EXPECT_TRUE(sc.GetTaskControl().IsEmpty());
}

TEST_F(SceneControlTest, NullSceneIsStillCurrentAndDestructionClears) {
  factory.refuse = {6};
  sc.RequestJumpScene(6);
  sc.RequestTransition(0, 0);
  Frame();
  EXPECT_EQ(sc.GetCurrentScene(), 6);
  EXPECT_TRUE(sc.GetTaskControl().IsEmpty());
  auto* other = new CSceneTaskControl;
  other->GetTaskControl().SetTransiterForTest(&runner);
  other->SetSceneFactory(&factory);
  other->RequestJumpScene(2);
  other->RequestTransition(0, 0);
  other->Update();
  log.Take();
  delete other;
  EXPECT_EQ(log.Take(), (Lines{"s2#1:OnRemove", "Destroy s2#1", "s2#1:Delete", "R:ReleaseTrans"}));
}

}  // namespace
