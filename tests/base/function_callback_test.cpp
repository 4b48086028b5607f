/*
 * Checks the reference-counted callback handles, the member and free function callbacks, and a few
 * small interfaces with default behaviour. Copies of a handle share one binding, so the tests
 * watch a live-instance counter to see exactly when the bound object is deleted: at a rebind, or
 * when the last handle lets go.
 */
#include "base/function_callback.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/mediator.h"
#include "gamebase/task.h"
#include "screens/system/change_window.h"
#include "support/trace_capture.h"

using namespace VeskGameSDK4th::Base;

namespace {

// Counts its live instances so that tests see when a handle deletes it.
struct Tracked : function_callback {
  // Shared by the tests below, which expect it to be back at zero when they finish.
  static inline int live = 0;
  int* calls;
  explicit Tracked(int* c) : calls(c) { ++live; }
  ~Tracked() override { --live; }
  void Invoke() override { ++*calls; }
};

struct Counter {
  int hits = 0;
  void Hit() { ++hits; }
};

void FreeFunction() {}

}  // namespace

TEST(FunctionCallback, LastHandleDeletesTheObject) {
  int calls = 0;
  {
    // The handle takes ownership of the raw pointer, so the test never deletes it.
    function_callback_obj<void> first(new Tracked(&calls));
    std::vector<function_callback_obj<void>> list;
    list.push_back(first);
    EXPECT_EQ(first.use_count(), 2);
    first.release();
    EXPECT_EQ(Tracked::live, 1);  // the list entry keeps it
    list.front().Invoke();
    EXPECT_EQ(calls, 1);
    list.clear();
    EXPECT_EQ(Tracked::live, 0);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(FunctionCallback, BindingASecondObjectDeletesTheFirstAtOnce) {
  int calls = 0;
  function_callback_obj<void> handle(new Tracked(&calls));
  function_callback_obj<void> copy = handle;
  // The shared binding is replaced, not just this handle's view of it. One object is created and
  // one deleted, so the live count stays at 1 even though two handles exist.
  handle.bind(new Tracked(&calls));
  EXPECT_EQ(Tracked::live, 1);
  copy.Invoke();  // copies share the binding
  EXPECT_EQ(calls, 1);
  handle.release();
  copy.release();
  EXPECT_EQ(Tracked::live, 0);
}

TEST(FunctionCallback, MemberCallbackRebindsToAnotherObject) {
  Counter a, b;
  function_callback_obj<void> handle(make_function_callback(&a, &Counter::Hit));
  handle.Invoke();
  // Only the target object changes and the bound method stays Hit, so a keeps its single call and
  // b receives the next two.
  handle.get()->inner_bind(&b);
  handle.Invoke();
  handle.Invoke();
  EXPECT_EQ(a.hits, 1);
  EXPECT_EQ(b.hits, 2);
}

TEST(FunctionCallback, FreeFunctionCallbackRefusesRebindWithOneReport) {
  vesk_test::TraceCapture capture;
  function_callback_vf0 callback(&FreeFunction);
  int dummy = 0;
  // A free function has no object to exchange. The attempt must leave exactly one trace line,
  // compared below as a whole.
  callback.inner_bind(&dummy);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"function_callback::inner_bind() グローバルな関数に対してbindは行えない"});
}

namespace {
struct Owner {};
struct Part : mediator<Owner> {};

struct Task : VeskGameSDK4th::GameBase::ITask {
  int draws = 0;
  void OnAdd() override {}
  void Update() override {}
  void Draw() override { ++draws; }
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
};

struct Listener : IChangeWindow {
  void BeforeChangeWindow() override {}
  void AfterChangeWindow() override {}
};
}  // namespace

TEST(FunctionCallback, OwnerLinkAndInterfaceDefaults) {
  Part part;
  EXPECT_EQ(part.GetOwner(), nullptr);
  Owner owner;
  part.SetOwner(&owner);
  EXPECT_EQ(part.GetOwner(), &owner);

  Task task;
  // The task does not override DrawCapture, whose default forwards to Draw, hence one counted
  // draw.
  task.DrawCapture();
  EXPECT_EQ(task.draws, 1);
  Listener listener;
  listener.AfterChangeWindowDone();  // empty by default
}
