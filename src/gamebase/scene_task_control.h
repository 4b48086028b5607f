// Runs the scenes of a frame: scenes live as tasks in a task container with
// transition, under their scene kind as id, created by the owner's scene
// factory. Other code queues requests (jump, call, call keeping the caller,
// return, clear, begin and end a transition) that are carried out in order at
// the start of the next update; a stack of called-from scenes makes returns
// possible. Application thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "gamebase/task_control_with_trans.h"

namespace VeskGameSDK4th::GameBase {

struct SceneRequest {
  enum Kind : std::int32_t {
    kJump = 0,
    kCall = 1,
    kCallFast = 2,
    kReturn = 3,
    kClear = 4,
    kBeginTransition = 5,
    kEndTransition = 6,
  };
  std::int32_t kind = kJump;
  std::vector<std::int32_t> sceneKinds;  // jump and the calls
  std::int32_t transitionType = 0;       // begin transition
  std::int32_t frames = 0;               // begin transition
};

struct SceneStackEntry {
  std::int32_t sceneKind = 0;
  bool keep = false;  // stayed suspended in the container; resumed on return
};

class CSceneTaskControl : public ITask {
 public:
  CSceneTaskControl() = default;
  CSceneTaskControl(const CSceneTaskControl&) = delete;
  CSceneTaskControl& operator=(const CSceneTaskControl&) = delete;
  ~CSceneTaskControl() override;

  void OnAdd() override {}
  void Update() override;
  void Draw() override { m_Tasks.Draw(); }
  void Restore() override { m_Tasks.Restore(); }
  void Suspend() override { m_Tasks.Suspend(); }
  void Resume() override { m_Tasks.Resume(); }
  void OnRemove() override {}
  void DrawCapture() override { m_Tasks.DrawCapture(); }

  virtual bool StartMotionBlur(int strength) { return m_Tasks.StartMotionBlur(strength); }
  virtual void FinishMotionBlur(int frames) { m_Tasks.FinishMotionBlur(frames); }
  virtual void StopMotionBlur() { m_Tasks.StopMotionBlur(); }
  virtual bool IsMotionBlur() { return m_Tasks.IsMotionBlur(); }

  void SetSceneFactory(ITaskFactory* factory) { m_pFactory = factory; }
  ITaskFactory* GetSceneFactory() const { return m_pFactory; }
  CTaskControlWithTrans& GetTaskControl() { return m_Tasks; }

  void RequestJumpScene(int sceneKind);
  void RequestCallScene(int sceneKind);
  void RequestCallFastScene(int sceneKind);
  void RequestReturnScene();
  bool RequestTransition(int transitionType, int frames);

  bool IsInTransition() { return m_Tasks.IsInTransition() || m_bTransitionRequested; }
  void ClearSceneStack();
  // Whether a return queued now would bring a scene back: the stack as the
  // requests already queued will leave it holds a calling scene.
  bool CanReturn() const;
  // Whether a request queued now is dropped: it comes while a scene is being
  // created by a request whose later ones in the same update remove that
  // scene again. Carried out after the scene is gone, such requests would
  // make and remove scenes of their own; a script that calls itself and
  // returns in one step would double them every frame.
  bool DropsRequestsNow();

  // Direct access for the script frame, which re-enters saved chains of scenes.
  std::deque<SceneRequest>& GetRequestQueue() { return m_Queue; }
  void ClearRequestQueue() { m_Queue.clear(); }
  void AddRequest(const SceneRequest& request);

  const std::deque<SceneStackEntry>& GetSceneStack() const { return m_Stack; }
  bool HasCurrentScene() const { return m_bHasCurrent; }
  int GetCurrentScene() const { return m_CurrentKind; }

 private:
  void _ProcessQueue();
  void _Carry(const SceneRequest& request);
  void _RemoveCurrent();
  void _Create(int kind);
  bool _CreatedSceneLeaves() const;
  bool _Drops(const SceneRequest& request);
  void _Push(int kind, bool keep) { m_Stack.push_front(SceneStackEntry{kind, keep}); }

  ITaskFactory* m_pFactory = nullptr;
  CTaskControlWithTrans m_Tasks;
  std::deque<SceneRequest> m_Queue;
  std::deque<SceneStackEntry> m_Stack;  // front is the top
  bool m_bHasCurrent = false;
  std::int32_t m_CurrentKind = 0;
  bool m_bTransitionRequested = false;
  // While the queue is carried out: the taken requests and the next one.
  const std::deque<SceneRequest>* m_pCarrying = nullptr;
  std::size_t m_Next = 0;
  // While a scene is being created: whether the rest of the taken requests
  // remove it again (-1 until asked).
  bool m_bCreating = false;
  int m_CreatedLeaves = -1;
};

}  // namespace VeskGameSDK4th::GameBase
