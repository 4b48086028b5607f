/*
 * Keeps tasks under integer ids and passes the frame's calls on to them. Update and the two draw
 * forms flush, raise m_WalkDepth, walk m_Main by index and flush again. While the depth is above
 * 0, additions go to m_Pending and removals only set a flag, so a list being walked keeps its
 * length and order. _Flush merges the pending entries, frees the flagged ones and sorts by id.
 * Lookups search both lists and skip flagged entries, so an added task is found at once and a
 * removed one no longer.
 */
#include "gamebase/task_control.h"

#include <algorithm>

namespace VeskGameSDK4th::GameBase {

namespace {
// The smallest int, -2147483648, stands for a position without a task, so no task should be given
// it as an id.
constexpr int kNoTaskIdAt = static_cast<int>(0x80000000u);
}

CTaskControl::~CTaskControl() {
  // At a depth above 0 RemoveAllTask would only flag the entries for a later flush; the reset
  // makes it take the path that frees them.
  m_WalkDepth = 0;
  RemoveAllTask();
  // Entries still pending can only remain when the destructor runs inside a
  // walk; give them the same end.
  for (TaskEntry* e : m_Pending) {
    if (e->task != nullptr && !e->removed) e->task->OnRemove();
    _DestroyOwned(e);
    delete e;
  }
  m_Pending.clear();
}

template <class F>
void CTaskControl::_ForEachLive(F f) {
  // Indices and a fresh size() at each step are needed because f may call a task that adds
  // another: with the depth raised that grows m_Pending and can move its storage. The second loop
  // then reaches the newcomer in the same pass.
  for (std::size_t i = 0; i < m_Main.size(); ++i)
    if (!m_Main[i]->removed) f(m_Main[i]);
  for (std::size_t i = 0; i < m_Pending.size(); ++i)
    if (!m_Pending[i]->removed) f(m_Pending[i]);
}

TaskEntry* CTaskControl::_Find(ITask* task) {
  if (task == nullptr) return nullptr;
  for (TaskEntry* e : m_Main)
    if (!e->removed && e->task == task) return e;
  for (TaskEntry* e : m_Pending)
    if (!e->removed && e->task == task) return e;
  return nullptr;
}

TaskEntry* CTaskControl::_FindById(int id) {
  for (TaskEntry* e : m_Main)
    if (!e->removed && e->id == id) return e;
  for (TaskEntry* e : m_Pending)
    if (!e->removed && e->id == id) return e;
  return nullptr;
}

void CTaskControl::_Sort() {
  std::stable_sort(m_Main.begin(), m_Main.end(), [](const TaskEntry* a, const TaskEntry* b) { return a->id > b->id; });
}

void CTaskControl::_DestroyOwned(TaskEntry* entry) {
  // A task that is not owned is left to whoever added it; only its entry goes.
  if (!entry->owned || entry->task == nullptr) return;
  ITask* task = entry->task;
  // Cleared before the destructor runs, so code that calls back from there finds no pointer to a
  // half-destroyed task in the entry.
  entry->task = nullptr;
  if (entry->factory != nullptr)
    entry->factory->Destroy(task);
  else
    delete task;
}

void CTaskControl::_Flush() {
  if (m_WalkDepth != 0) return;
  // Held at 1 while destructors run: a nested _Flush returns at once, and a removal made by a
  // destructor only sets the flag and waits for the next flush.
  m_WalkDepth = 1;
  // Merging comes first, so an entry both added and removed within one walk is taken out below as
  // well.
  m_Main.insert(m_Main.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  // Take the removed entries out before destroying them: a destructor may
  // call back into the container.
  std::vector<TaskEntry*> gone;
  auto keep = std::stable_partition(m_Main.begin(), m_Main.end(), [](const TaskEntry* e) { return !e->removed; });
  gone.assign(keep, m_Main.end());
  m_Main.erase(keep, m_Main.end());
  for (TaskEntry* e : gone) {
    _DestroyOwned(e);
    delete e;
  }
  m_WalkDepth = 0;
  // Entries added by those destructors wait in the pending list.
  m_Main.insert(m_Main.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  _Sort();
}

void CTaskControl::Update() {
  _Flush();
  ++m_WalkDepth;
  // Ids 30, 20 and 10 update in that order. The flag is read at each step, so a task removed by an
  // earlier one is skipped; one added during the walk gets its first Update from the next call.
  for (std::size_t i = 0; i < m_Main.size(); ++i) {
    TaskEntry* e = m_Main[i];
    if (!e->removed && e->task != nullptr && !e->stopUpdate && e->suspendCount == 0) e->task->Update();
  }
  --m_WalkDepth;
  _Flush();
}

// Draw and DrawCapture walk alike: lowest id first, so the highest ends on top.
void CTaskControl::_DrawWalk(void (ITask::*draw)()) {
  _Flush();
  ++m_WalkDepth;
  for (std::size_t i = m_Main.size(); i-- > 0;) {
    TaskEntry* e = m_Main[i];
    if (!e->removed && e->task != nullptr && !e->stopDraw && e->suspendCount == 0) (e->task->*draw)();
  }
  --m_WalkDepth;
  _Flush();
}

void CTaskControl::Draw() { _DrawWalk(&ITask::Draw); }

void CTaskControl::DrawCapture() { _DrawWalk(&ITask::DrawCapture); }

void CTaskControl::Restore() {
  ++m_WalkDepth;
  // Suspension and the stop flags are not asked here: such tasks must be rebuilt too, or they
  // would come back without their device resources.
  _ForEachLive([](TaskEntry* e) {
    if (e->task != nullptr) e->task->Restore();
  });
  --m_WalkDepth;
  _Flush();
}

// On false the caller keeps the task, even with owned set. The entry is in its list before OnAdd
// runs, so the task can already look itself up there.
bool CTaskControl::AddTask(ITask* task, int id, bool owned) {
  if (task == nullptr || _FindById(id) != nullptr) return false;
  auto* e = new TaskEntry;
  e->task = task;
  e->id = id;
  e->owned = owned;
  if (m_WalkDepth > 0) {
    m_Pending.push_back(e);
  } else {
    m_Main.push_back(e);
    _Sort();
  }
  task->OnAdd();
  return true;
}

bool CTaskControl::AddTaskFromFactory(int kind, int id, ITaskFactory* factory) {
  // The id is tested before Create, so a refused call makes no task that would have to be given
  // back.
  if (factory == nullptr || _FindById(id) != nullptr) return false;
  ITask* task = factory->Create(kind);
  if (task == nullptr) return false;
  auto* e = new TaskEntry;
  e->task = task;
  e->factory = factory;
  e->id = id;
  e->owned = true;
  if (m_WalkDepth > 0) {
    m_Pending.push_back(e);
  } else {
    m_Main.push_back(e);
    _Sort();
  }
  task->OnAdd();
  return true;
}

// A leaving task still belongs to its container while its OnRemove runs
// (it may look itself up); only then is its entry flagged or freed.
bool CTaskControl::_NotifyLeaving(TaskEntry* entry) {
  // leaving stops a remove of the same task from inside its own OnRemove, removed stops one that
  // comes later; neither calls OnRemove again.
  if (entry->removed || entry->leaving) return false;
  entry->leaving = true;
  if (entry->task != nullptr) entry->task->OnRemove();
  entry->leaving = false;
  return true;
}

void CTaskControl::_RemoveEntry(TaskEntry* entry) {
  _Flush();
  // Inside a walk the entry and its task outlive this call, so a task can remove itself from its
  // own Update and still return into a living object.
  if (m_WalkDepth > 0) {
    if (_NotifyLeaving(entry)) entry->removed = true;
    return;
  }
  // Removes made from inside the OnRemove wait for the flush below.
  ++m_WalkDepth;
  const bool leaves = _NotifyLeaving(entry);
  if (leaves) entry->removed = true;
  --m_WalkDepth;
  _Flush();
}

void CTaskControl::RemoveTask(ITask* task) {
  if (TaskEntry* e = _Find(task)) _RemoveEntry(e);
}

void CTaskControl::RemoveTaskById(int id) {
  if (TaskEntry* e = _FindById(id)) _RemoveEntry(e);
}

void CTaskControl::RemoveAllTask() {
  _Flush();
  if (m_WalkDepth > 0) {
    // Every task hears OnRemove while all are still in place, then all are
    // flagged for the flush.
    const std::size_t count = m_Main.size();
    for (std::size_t i = 0; i < count; ++i) _NotifyLeaving(m_Main[i]);
    for (std::size_t i = 0; i < count; ++i) m_Main[i]->removed = true;
    return;
  }
  // One by one: OnRemove while the task is still in place, then it goes.
  // Removes made meanwhile only flag; tasks added meanwhile stay.
  ++m_WalkDepth;
  // The front entry is still e after its OnRemove, because the raised depth sends additions to
  // m_Pending, turns removals into flags and holds back sorting. An entry flagged by an earlier
  // OnRemove gets no second call but is freed here too.
  while (!m_Main.empty()) {
    TaskEntry* e = m_Main.front();
    _NotifyLeaving(e);
    m_Main.erase(m_Main.begin());
    _DestroyOwned(e);
    delete e;
  }
  --m_WalkDepth;
  _Flush();
}

bool CTaskControl::IsExistTask(ITask* task) { return _Find(task) != nullptr; }
bool CTaskControl::IsExistTaskById(int id) { return _FindById(id) != nullptr; }

ITask* CTaskControl::GetTask(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr ? e->task : nullptr;
}

bool CTaskControl::ChangeTaskId(ITask* task, int newId) {
  TaskEntry* e = _Find(task);
  return e != nullptr && ChangeTaskIdById(e->id, newId);
}

bool CTaskControl::ChangeTaskIdById(int id, int newId) {
  // The task's own present id counts as taken, so changing an id to itself also gives false.
  if (_FindById(newId) != nullptr) return false;
  TaskEntry* e = _FindById(id);
  if (e == nullptr) return false;
  e->id = newId;
  // Sorting under a walk would move entries past its index, and a task could run twice or be
  // missed; the next flush sorts instead.
  if (m_WalkDepth == 0) _Sort();
  return true;
}

// Gives 0 for an absent task, which may also be a real id; IsExistTask tells the two apart.
int CTaskControl::GetTaskId(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr ? e->id : 0;
}

// Suspends nest: the task hears Suspend only on the step from 0 to 1 and Resume only on the step
// back to 0.
void CTaskControl::_SuspendStep(TaskEntry* e) {
  if (++e->suspendCount == 1) e->task->Suspend();
}

// True means that one level was taken off, not that the task runs again: a count of 2 gives true
// and leaves it suspended at 1.
bool CTaskControl::_ResumeStep(TaskEntry* e) {
  if (e->suspendCount <= 0) return false;
  if (--e->suspendCount == 0) e->task->Resume();
  return true;
}

bool CTaskControl::SuspendTask(ITask* task) {
  TaskEntry* e = _Find(task);
  if (e == nullptr) return false;
  _SuspendStep(e);
  return true;
}

bool CTaskControl::SuspendTaskById(int id) {
  TaskEntry* e = _FindById(id);
  if (e == nullptr || e->task == nullptr) return false;
  _SuspendStep(e);
  return true;
}

bool CTaskControl::SuspendAllTask() {
  ++m_WalkDepth;
  _ForEachLive([](TaskEntry* e) {
    if (e->task != nullptr) _SuspendStep(e);
  });
  --m_WalkDepth;
  return true;
}

bool CTaskControl::ResumeTask(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && _ResumeStep(e);
}

bool CTaskControl::ResumeTaskById(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr && e->task != nullptr && _ResumeStep(e);
}

bool CTaskControl::ResumeAllTask() {
  ++m_WalkDepth;
  _ForEachLive([](TaskEntry* e) {
    if (e->task != nullptr) _ResumeStep(e);
  });
  --m_WalkDepth;
  return true;
}

bool CTaskControl::IsSuspendTask(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && e->suspendCount > 0;
}

bool CTaskControl::IsSuspendTaskById(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr && e->suspendCount > 0;
}

bool CTaskControl::SetStopUpdate(ITask* task, bool flag) {
  TaskEntry* e = _Find(task);
  if (e == nullptr) return false;
  e->stopUpdate = flag;
  return true;
}

bool CTaskControl::SetStopUpdateById(int id, bool flag) {
  TaskEntry* e = _FindById(id);
  if (e == nullptr) return false;
  e->stopUpdate = flag;
  return true;
}

void CTaskControl::SetStopUpdateAll(bool flag) {
  _ForEachLive([flag](TaskEntry* e) { e->stopUpdate = flag; });
}

bool CTaskControl::SetStopDraw(ITask* task, bool flag) {
  TaskEntry* e = _Find(task);
  if (e == nullptr) return false;
  e->stopDraw = flag;
  return true;
}

bool CTaskControl::SetStopDrawById(int id, bool flag) {
  TaskEntry* e = _FindById(id);
  if (e == nullptr) return false;
  e->stopDraw = flag;
  return true;
}

void CTaskControl::SetStopDrawAll(bool flag) {
  _ForEachLive([flag](TaskEntry* e) { e->stopDraw = flag; });
}

bool CTaskControl::IsStopUpdate(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && e->stopUpdate;
}

bool CTaskControl::IsStopUpdateById(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr && e->stopUpdate;
}

bool CTaskControl::IsStopDraw(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && e->stopDraw;
}

bool CTaskControl::IsStopDrawById(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr && e->stopDraw;
}

int CTaskControl::GetTaskCount() {
  int n = 0;
  _ForEachLive([&n](TaskEntry*) { ++n; });
  return n;
}

// n counts the live entries, main list first and then the pending ones, so positions shift with
// additions, removals and sorting.
int CTaskControl::GetTaskIdAt(int n) {
  if (n < 0) return kNoTaskIdAt;
  int i = 0;
  int found = kNoTaskIdAt;
  _ForEachLive([&](TaskEntry* e) {
    if (i++ == n) found = e->id;
  });
  return found;
}

// Only ownership is given up: the task is updated and drawn as before, but its removal no longer
// destroys it.
bool CTaskControl::DetachTask(ITask* task) {
  TaskEntry* e = _Find(task);
  if (e == nullptr) return false;
  e->owned = false;
  return true;
}

bool CTaskControl::DetachTaskById(int id) {
  TaskEntry* e = _FindById(id);
  if (e == nullptr) return false;
  e->owned = false;
  return true;
}

bool CTaskControl::IsOwnTask(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && e->owned;
}

bool CTaskControl::IsOwnTaskById(int id) {
  TaskEntry* e = _FindById(id);
  return e != nullptr && e->owned;
}

}  // namespace VeskGameSDK4th::GameBase
