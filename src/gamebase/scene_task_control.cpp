/*
 * Carries out queued scene changes at the start of an update, then updates the scenes themselves.
 * Each request moves three things together: the current kind, the stack of scenes to return to,
 * and the tasks in the container. Queries about the future replay the waiting requests on a copy
 * of that state without touching any task, so the replay in GetQueueEnd and the real work in
 * _Carry must follow the same rules.
 */
#include "gamebase/scene_task_control.h"

#include <algorithm>

#include "base/debug_trace.h"

namespace VeskGameSDK4th::GameBase {

// The tasks go first, so a request that a scene queues while being removed is discarded with the
// rest of the queue.
CSceneTaskControl::~CSceneTaskControl() {
  m_Tasks.Clear();
  m_Queue.clear();
  m_Stack.clear();
  m_bHasCurrent = false;
  m_bTransitionRequested = false;
}

// Replaces the current scene and leaves the stack alone, so a later return still reaches the
// earlier caller.
void CSceneTaskControl::RequestJumpScene(int sceneKind) {
  SceneRequest r;
  r.kind = SceneRequest::kJump;
  r.sceneKinds = {sceneKind};
  AddRequest(r);
}

// The caller is removed and made afresh on return; RequestCallFastScene keeps it suspended
// instead.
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

// The flag makes IsInTransition true while the request still waits in the queue; a refused request
// leaves it unset.
bool CSceneTaskControl::RequestTransition(int transitionType, int frames) {
  SceneRequest r;
  r.kind = SceneRequest::kBeginTransition;
  r.transitionType = transitionType;
  r.frames = frames;
  if (!AddRequest(r)) return false;
  m_bTransitionRequested = true;
  return true;
}

bool CSceneTaskControl::AddRequest(const SceneRequest& request) {
  if (!HasRoomFor(1)) {
    DebugTrace("CSceneTaskControl: request %d is dropped: %zu requests wait already", request.kind, m_Queue.size());
    return false;
  }
  m_Queue.push_back(request);
  return true;
}

// _ProcessQueue advances m_Next before carrying a request out, so the one in progress is at m_Next
// - 1. The pointer must not be stored, as the taken queue ends with the update's processing.
const SceneRequest* CSceneTaskControl::GetCarriedRequest() const {
  if (m_pCarrying == nullptr || m_Next == 0 || m_Next > m_pCarrying->size()) return nullptr;
  return &(*m_pCarrying)[m_Next - 1];
}

bool SceneQueueEnd::Keeps(int kind) const {
  return std::any_of(stack.begin(), stack.end(), [kind](const SceneStackEntry& e) { return e.keep && e.sceneKind == kind; });
}

bool CSceneTaskControl::_Keeps(int kind) const {
  return std::any_of(m_Stack.begin(), m_Stack.end(),
                     [kind](const SceneStackEntry& e) { return e.keep && e.sceneKind == kind; });
}

// Entries without keep have no task of their own, so dropping the entry is enough for them.
void CSceneTaskControl::ClearSceneStack() {
  for (const SceneStackEntry& e : m_Stack)
    if (e.keep) m_Tasks.RemoveTaskByIdNow(e.sceneKind);
  m_Stack.clear();
}

// Follows the requests still to come as _Carry moves current and stack.
SceneQueueEnd CSceneTaskControl::GetQueueEnd() const {
  SceneQueueEnd end;
  end.hasCurrent = m_bHasCurrent;
  end.current = m_CurrentKind;
  end.stack = m_Stack;
  auto follow = [&end](const SceneRequest& r) {
    const std::vector<std::int32_t>& kinds = r.sceneKinds;
    switch (r.kind) {
      case SceneRequest::kJump:
        if (kinds.empty()) return;
        end.current = kinds.front();
        break;
      case SceneRequest::kCall:
      case SceneRequest::kCallFast: {
        if (kinds.empty()) return;
        const bool fast = r.kind == SceneRequest::kCallFast;
        // A fast call listing 5, 7 and 9 from scene 2 leaves 9 current and the stack 7, 5, 2 from
        // the top, with 2 alone marked as kept.
        if (end.hasCurrent) end.stack.push_front(SceneStackEntry{end.current, fast});
        for (std::size_t i = 0; i + 1 < kinds.size(); ++i) end.stack.push_front(SceneStackEntry{kinds[i], false});
        end.current = fast ? kinds.back() : kinds.front();
        break;
      }
      case SceneRequest::kReturn:
        // Set here because a return on an empty stack leaves before the common lines at the end,
        // which would also mark a scene as current.
        end.changes = true;
        if (end.stack.empty()) {
          end.hasCurrent = false;
          return;
        }
        end.current = end.stack.front().sceneKind;
        end.stack.pop_front();
        break;
      case SceneRequest::kClear:
        end.changes = true;
        end.stack.clear();
        end.hasCurrent = false;
        return;
      default:
        return;
    }
    end.hasCurrent = true;
    end.changes = true;
  };
  _VisitWaiting(follow);
  return end;
}

// Scenes that a call merely puts on the stack do not count, nor do those a jump or a return would
// make.
bool CSceneTaskControl::IsCallWaiting(int kind) const {
  bool waiting = false;
  _VisitWaiting([kind, &waiting](const SceneRequest& r) {
    if ((r.kind != SceneRequest::kCall && r.kind != SceneRequest::kCallFast) || r.sceneKinds.empty()) return;
    // A plain call creates the first listed kind, a fast call the last.
    if ((r.kind == SceneRequest::kCallFast ? r.sceneKinds.back() : r.sceneKinds.front()) == kind) waiting = true;
  });
  return waiting;
}

void CSceneTaskControl::Update() {
  _ProcessQueue();
  m_bTransitionRequested = false;
  m_Tasks.Update();
}

// The queue is taken out first: a request queued while these are carried out
// (from a new scene's OnAdd or from the factory) waits for the next update,
// and so does the queue's bound hold for what one update carries out.
void CSceneTaskControl::_ProcessQueue() {
  std::deque<SceneRequest> queue;
  queue.swap(m_Queue);
  m_pCarrying = &queue;
  // The index moves on before the call, so that queries made from a scene's start see this request
  // as carried and only the later ones as waiting.
  for (m_Next = 0; m_Next < queue.size();) _Carry(queue[m_Next++]);
  m_pCarrying = nullptr;
}

// A current kind that a kept scene holds was never made (the container
// refuses a used id): the id is the kept scene's, which must stay for the
// return to its stack entry.
void CSceneTaskControl::_RemoveCurrent() {
  if (m_bHasCurrent && !_Keeps(m_CurrentKind)) m_Tasks.RemoveTaskById(m_CurrentKind);
}

// The current kind is set before the factory runs, so code called while the scene is made already
// sees it as current.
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
        if (!fast)
          _RemoveCurrent();
        else if (!_Keeps(m_CurrentKind))
          m_Tasks.SuspendTaskById(m_CurrentKind);
        _Push(m_CurrentKind, fast);
      }
      // These scenes are not made yet, so they are pushed without keep and created when a return
      // reaches them.
      for (std::size_t i = 0; i + 1 < kinds.size(); ++i) _Push(kinds[i], false);
      // A plain call creates the first listed kind, a fast call the last.
      _Create(fast ? kinds.back() : kinds.front());
      return;
    }
    case SceneRequest::kReturn: {
      // Runs while the top entry is still on the stack: if that entry keeps a scene of the current
      // kind, the task is spared and can be resumed below.
      _RemoveCurrent();
      if (m_Stack.empty()) {
        m_bHasCurrent = false;
        return;
      }
      // Copied, since the pop destroys the entry.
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
    // Kept scenes go with all the other tasks, so their stack entries must go too; otherwise a
    // return would resume a task that no longer exists.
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
