// Runs the scenes of a frame: scenes live as tasks in a task container with
// transition, under their scene kind as id, created by the owner's scene
// factory. Other code queues requests (jump, call, call keeping the caller,
// return, clear, begin and end a transition) that are carried out in order at
// the start of the next update; a stack of called-from scenes makes returns
// possible. Application thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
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
  // For the owner's factory while the request is carried out: what the scene
  // it makes starts from (the script frame's script file and entry). Taken
  // when the request is queued, as later requests may name other ones.
  std::string startFile;
  std::string startLabel;
};

struct SceneStackEntry {
  std::int32_t sceneKind = 0;
  bool keep = false;  // stayed suspended in the container; resumed on return
};

// The scenes as the requests still to be carried out will leave them.
struct SceneQueueEnd {
  bool hasCurrent = false;
  std::int32_t current = 0;
  std::deque<SceneStackEntry> stack;  // front is the top
  bool changes = false;               // some request still changes the scenes
  // A scene of that kind is kept alive, suspended, by a fast call.
  bool Keeps(int kind) const;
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
  // The scenes as the requests not yet carried out will leave them: those of
  // the update carrying them out now, then the queue.
  SceneQueueEnd GetQueueEnd() const;
  // Whether a return queued now would bring a scene back: the stack as the
  // requests still to be carried out will leave it holds a calling scene.
  bool CanReturn() const { return !GetQueueEnd().stack.empty(); }
  // Whether a call not yet carried out makes a scene of that kind.
  bool IsCallWaiting(int kind) const;

  // The queue holds this many requests at most, and so does an update carry
  // out. A scene whose start calls itself and returns makes two scenes that
  // do the same: the requests double every frame. No game comes near it.
  static constexpr std::size_t kMaxQueuedRequests = 64;
  bool HasRoomFor(std::size_t requests) const { return m_Queue.size() + requests <= kMaxQueuedRequests; }

  // Direct access for the script frame, which re-enters saved chains of scenes.
  std::deque<SceneRequest>& GetRequestQueue() { return m_Queue; }
  void ClearRequestQueue() { m_Queue.clear(); }
  // False, with nothing queued, when the queue is full.
  bool AddRequest(const SceneRequest& request);
  // The request being carried out (while its scene is made); null otherwise.
  const SceneRequest* GetCarriedRequest() const;

  const std::deque<SceneStackEntry>& GetSceneStack() const { return m_Stack; }
  bool HasCurrentScene() const { return m_bHasCurrent; }
  int GetCurrentScene() const { return m_CurrentKind; }

 private:
  void _ProcessQueue();
  void _Carry(const SceneRequest& request);
  void _RemoveCurrent();
  void _Create(int kind);
  bool _Keeps(int kind) const;
  void _Push(int kind, bool keep) { m_Stack.push_front(SceneStackEntry{kind, keep}); }
  // The requests not yet carried out, in order: those of the update carrying
  // them out now, then the queue.
  template <class Visit>
  void _VisitWaiting(Visit visit) const {
    if (m_pCarrying != nullptr)
      for (std::size_t i = m_Next; i < m_pCarrying->size(); ++i) visit((*m_pCarrying)[i]);
    for (const SceneRequest& r : m_Queue) visit(r);
  }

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
};

}  // namespace VeskGameSDK4th::GameBase
