#include "gamebase/scene_task_control.h"

namespace VeskGameSDK4th::GameBase {

CSceneTaskControl::~CSceneTaskControl() {
  m_Tasks.Clear();
  m_Queue.clear();
  m_Stack.clear();
  m_bHasCurrent = false;
  m_bTransitionRequested = false;
}

void CSceneTaskControl::RequestJumpScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kJump;
  r.sceneKinds = {sceneKind};
  m_Queue.push_back(std::move(r));
}

void CSceneTaskControl::RequestCallScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kCall;
  r.sceneKinds = {sceneKind};
  m_Queue.push_back(std::move(r));
}

void CSceneTaskControl::RequestCallFastScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kCallFast;
  r.sceneKinds = {sceneKind};
  m_Queue.push_back(std::move(r));
}

void CSceneTaskControl::RequestReturnScene() {
  SceneRequest r;
  r.kind = SceneRequest::kReturn;
  m_Queue.push_back(std::move(r));
}

bool CSceneTaskControl::RequestTransition(int transitionType, int frames) {
  SceneRequest r;
  r.kind = SceneRequest::kBeginTransition;
  r.transitionType = transitionType;
  r.frames = frames;
  m_Queue.push_back(std::move(r));
  m_bTransitionRequested = true;
  return true;
}

void CSceneTaskControl::ClearSceneStack() {
  for (const SceneStackEntry& e : m_Stack)
    if (e.keep) m_Tasks.RemoveTaskByIdNow(e.sceneKind);
  m_Stack.clear();
}

bool CSceneTaskControl::CanReturn() const {
  bool hasCurrent = m_bHasCurrent;
  std::size_t depth = m_Stack.size();
  for (const SceneRequest& r : m_Queue) {
    switch (r.kind) {
      case SceneRequest::kJump:
        if (!r.sceneKinds.empty()) hasCurrent = true;
        break;
      case SceneRequest::kCall:
      case SceneRequest::kCallFast:
        if (r.sceneKinds.empty()) break;
        depth += (hasCurrent ? 1 : 0) + r.sceneKinds.size() - 1;
        hasCurrent = true;
        break;
      case SceneRequest::kReturn:
        hasCurrent = depth > 0;
        if (depth > 0) --depth;
        break;
      case SceneRequest::kClear:
        depth = 0;
        hasCurrent = false;
        break;
      default:
        break;
    }
  }
  return depth > 0;
}

void CSceneTaskControl::Update() {
  _ProcessQueue();
  m_bTransitionRequested = false;
  m_Tasks.Update();
}

// The queue is taken out first: a request queued while these are carried out
// (from a new scene's OnAdd or from the factory) waits for the next update.
void CSceneTaskControl::_ProcessQueue() {
  std::deque<SceneRequest> queue;
  queue.swap(m_Queue);
  for (const SceneRequest& r : queue) _Carry(r);
}

void CSceneTaskControl::_RemoveCurrent() {
  if (m_bHasCurrent) m_Tasks.RemoveTaskById(m_CurrentKind);
}

void CSceneTaskControl::_Create(int kind) {
  m_CurrentKind = kind;
  m_bHasCurrent = true;
  m_Tasks.AddTaskFromFactory(kind, kind, m_pFactory);
}

void CSceneTaskControl::_Carry(const SceneRequest& r) {
  const std::vector<std::int32_t>& kinds = r.sceneKinds;
  switch (r.kind) {
    case SceneRequest::kJump:
      if (kinds.empty()) return;
      _RemoveCurrent();
      _Create(kinds.front());
      return;
    case SceneRequest::kCall:
    case SceneRequest::kCallFast: {
      if (kinds.empty()) return;
      const bool fast = r.kind == SceneRequest::kCallFast;
      if (m_bHasCurrent) {
        _Push(m_CurrentKind, fast);
        if (fast)
          m_Tasks.SuspendTaskById(m_CurrentKind);
        else
          m_Tasks.RemoveTaskById(m_CurrentKind);
      }
      for (std::size_t i = 0; i + 1 < kinds.size(); ++i) _Push(kinds[i], false);
      // A plain call creates the first listed kind, a fast call the last.
      _Create(fast ? kinds.back() : kinds.front());
      return;
    }
    case SceneRequest::kReturn: {
      _RemoveCurrent();
      if (m_Stack.empty()) {
        m_bHasCurrent = false;
        return;
      }
      const SceneStackEntry top = m_Stack.front();
      m_Stack.pop_front();
      m_CurrentKind = top.sceneKind;
      m_bHasCurrent = true;
      if (top.keep)
        m_Tasks.ResumeTaskById(top.sceneKind);
      else
        m_Tasks.AddTaskFromFactory(top.sceneKind, top.sceneKind, m_pFactory);
      return;
    }
    case SceneRequest::kClear:
      m_Tasks.RemoveAllTask();
      m_Stack.clear();
      m_bHasCurrent = false;
      return;
    case SceneRequest::kBeginTransition:
      m_Tasks.BeginTransition(r.transitionType, r.frames);
      return;
    case SceneRequest::kEndTransition:
      m_Tasks.EndTransition();
      return;
    default:
      return;
  }
}

}  // namespace VeskGameSDK4th::GameBase
