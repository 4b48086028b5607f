#include "gamebase/scene_task_control.h"

#include <algorithm>

#include "base/debug_trace.h"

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
  AddRequest(r);
}

void CSceneTaskControl::RequestCallScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kCall;
  r.sceneKinds = {sceneKind};
  AddRequest(r);
}

void CSceneTaskControl::RequestCallFastScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kCallFast;
  r.sceneKinds = {sceneKind};
  AddRequest(r);
}

void CSceneTaskControl::RequestReturnScene() {
  SceneRequest r;
  r.kind = SceneRequest::kReturn;
  AddRequest(r);
}

bool CSceneTaskControl::RequestTransition(int transitionType, int frames) {
  SceneRequest r;
  r.kind = SceneRequest::kBeginTransition;
  r.transitionType = transitionType;
  r.frames = frames;
  if (_Drops(r)) return false;
  m_Queue.push_back(std::move(r));
  m_bTransitionRequested = true;
  return true;
}

void CSceneTaskControl::AddRequest(const SceneRequest& request) {
  if (!_Drops(request)) m_Queue.push_back(request);
}

bool CSceneTaskControl::_Drops(const SceneRequest& request) {
  if (!DropsRequestsNow()) return false;
  DebugTrace("CSceneTaskControl: request %d of scene %d is dropped: the requests that created the scene remove it "
             "again in this update",
             request.kind, m_CurrentKind);
  return true;
}

bool CSceneTaskControl::DropsRequestsNow() {
  if (!m_bCreating) return false;
  if (m_CreatedLeaves < 0) m_CreatedLeaves = _CreatedSceneLeaves() ? 1 : 0;
  return m_CreatedLeaves == 1;
}

// Follows the scene being created through the taken requests still to come,
// as _Carry will move it: current, kept in the stack by a fast call, or
// removed.
bool CSceneTaskControl::_CreatedSceneLeaves() const {
  if (m_pCarrying == nullptr) return false;
  bool current = true;
  bool hasCurrent = true;
  std::size_t below = m_Stack.size();  // entries of other scenes already there
  std::vector<bool> pushed;            // pushed since, top last; true: the scene, kept
  for (std::size_t i = m_Next; i < m_pCarrying->size(); ++i) {
    const SceneRequest& r = (*m_pCarrying)[i];
    switch (r.kind) {
      case SceneRequest::kJump:
        if (r.sceneKinds.empty()) break;
        if (current) return true;
        hasCurrent = true;
        break;
      case SceneRequest::kCall:
      case SceneRequest::kCallFast:
        if (r.sceneKinds.empty()) break;
        if (hasCurrent) {
          if (current && r.kind == SceneRequest::kCall) return true;
          pushed.push_back(current);
        }
        pushed.insert(pushed.end(), r.sceneKinds.size() - 1, false);
        current = false;
        hasCurrent = true;
        break;
      case SceneRequest::kReturn:
        if (current) return true;
        if (!pushed.empty()) {
          current = pushed.back();
          pushed.pop_back();
          hasCurrent = true;
        } else {
          hasCurrent = below > 0;
          if (below > 0) --below;
        }
        break;
      case SceneRequest::kClear:
        if (current || std::find(pushed.begin(), pushed.end(), true) != pushed.end()) return true;
        pushed.clear();
        below = 0;
        hasCurrent = false;
        break;
      default:
        break;
    }
  }
  return false;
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
  m_pCarrying = &queue;
  for (m_Next = 0; m_Next < queue.size();) _Carry(queue[m_Next++]);
  m_pCarrying = nullptr;
}

void CSceneTaskControl::_RemoveCurrent() {
  if (m_bHasCurrent) m_Tasks.RemoveTaskById(m_CurrentKind);
}

void CSceneTaskControl::_Create(int kind) {
  m_CurrentKind = kind;
  m_bHasCurrent = true;
  // The scene's OnAdd runs inside: what it asks for is judged by the
  // requests still to come.
  const bool outer = m_bCreating;
  m_bCreating = true;
  m_CreatedLeaves = -1;
  m_Tasks.AddTaskFromFactory(kind, kind, m_pFactory);
  m_bCreating = outer;
  m_CreatedLeaves = -1;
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
      if (top.keep) {
        m_CurrentKind = top.sceneKind;
        m_bHasCurrent = true;
        m_Tasks.ResumeTaskById(top.sceneKind);
      } else {
        _Create(top.sceneKind);
      }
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
