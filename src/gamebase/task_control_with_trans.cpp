/*
 * Switches from one set of tasks to another through a transition. Plain adds and removes collect
 * in m_Incoming and m_Outgoing, plain suspends, resumes and id changes in m_PendingChanges, until
 * a begin call builds the new m_Current and keeps the former one in m_Old; the Now forms act at
 * once. During the transition Update runs both sets and moves the counter, Draw renders an old and
 * a new picture for m_pRunner to combine, and EndTransition applies the changes. Entries are kept
 * in m_Master and count the lists that hold them; outside a walk _Flush frees those at 0.
 */
#include "gamebase/task_control_with_trans.h"

#include <algorithm>

#include "graphics/d3d_device.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"

namespace VeskGameSDK4th::GameBase {

namespace {
constexpr int kAbsentId = static_cast<int>(0x80000000u);
// The level of a plain transition runs from 0 to kLevelMax, that of a fade between 0 and kFadeMax.
constexpr int kLevelMax = 1024;
constexpr int kFadeMax = 255;
// The blur's texture is worth it only with this much texture memory.
constexpr unsigned kMotionBlurTextureMemory = 41943040;

using Base::Graphics::CD3DDeviceReference;
using Base::Graphics::CRestore3DResourceManager;

// Keeps the depth raised for a scope, early returns included. While it is above 0 _Flush does
// nothing, so entries copied out of the lists stay allocated.
struct WalkGuard {
  explicit WalkGuard(std::int32_t* depth) : m_Depth(depth) { ++*m_Depth; }
  ~WalkGuard() { --*m_Depth; }
  std::int32_t* m_Depth;
};
}  // namespace

CTaskControlWithTrans::CTaskControlWithTrans() {
  // The manager is given the member's address, so the destructor has to unregister it before the
  // member goes away.
  CRestore3DResourceManager::GetInstance()->Register(&m_MotionBlur);
}

CTaskControlWithTrans::~CTaskControlWithTrans() {
  // At a depth above 0 the flush inside Clear would do nothing and the entries would be left
  // behind.
  m_WalkDepth = 0;
  Clear();
  // m_pRunner may be another object than m_Transiter, so both let go of their transition.
  m_pRunner->ReleaseTrans();
  m_Transiter.ReleaseTrans();
  CRestore3DResourceManager::GetInstance()->Unregister(&m_MotionBlur);
}

void CTaskControlWithTrans::_Empty(List& list) {
  // This only lowers the counts; an entry that drops to 0 stays allocated until _Flush takes it.
  for (TransTaskEntry* e : list) --e->refCount;
  list.clear();
}

bool CTaskControlWithTrans::_Has(const List& list, const TransTaskEntry* e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

void CTaskControlWithTrans::_Sort(List& list) {
  std::stable_sort(list.begin(), list.end(), [](const TransTaskEntry* a, const TransTaskEntry* b) { return a->id > b->id; });
}

bool CTaskControlWithTrans::_IsPresent(const TransTaskEntry* e) const {
  // An outgoing task still runs in m_Current until the switch, but lookups no longer see it. That
  // frees its id for a successor: remove id 5, add a new 5, and the transition leads from one to
  // the other.
  return (_Has(m_Current, e) || _Has(m_Incoming, e)) && !_Has(m_Outgoing, e);
}

// Returns a copy, so callers can go through it while the tasks they call change the lists.
CTaskControlWithTrans::List CTaskControlWithTrans::_Present() const {
  List out;
  for (TransTaskEntry* e : m_Current)
    if (!_Has(m_Outgoing, e)) out.push_back(e);
  for (TransTaskEntry* e : m_Incoming)
    if (!_Has(m_Outgoing, e)) out.push_back(e);
  return out;
}

TransTaskEntry* CTaskControlWithTrans::_FirstPresent(ITask* task) const {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) return e;
  return nullptr;
}

TransTaskEntry* CTaskControlWithTrans::_FirstPresentById(int id) const {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) return e;
  return nullptr;
}

template <class Match>
TransTaskEntry* CTaskControlWithTrans::_FirstIn(const List& list, Match match) const {
  for (TransTaskEntry* e : list)
    if (match(e)) return e;
  return nullptr;
}

// Purges the entries no list holds any more. Waits while a walk still holds
// copies of the lists.
void CTaskControlWithTrans::_Flush() {
  if (m_WalkDepth > 0) return;
  // Id changes only write e->id; the descending order that updating and drawing rely on is
  // restored here.
  _Sort(m_Old);
  _Sort(m_Current);
  List gone;
  // An entry at 0 is in none of the searched lists, so unlike in CTaskControl a task can no longer
  // look itself up during its OnRemove.
  auto keep = std::stable_partition(m_Master.begin(), m_Master.end(), [](const TransTaskEntry* e) { return e->refCount > 0; });
  gone.assign(keep, m_Master.end());
  m_Master.erase(keep, m_Master.end());
  if (gone.empty()) return;
  // A flush reached from an OnRemove or a destructor returns at once; entries that lose their last
  // list meanwhile wait for the next one.
  WalkGuard guard(&m_WalkDepth);
  for (TransTaskEntry* e : gone) {
    if (e->task != nullptr) {
      e->task->OnRemove();
      if (e->owned) {
        if (e->factory != nullptr)
          e->factory->Destroy(e->task);
        else
          delete e->task;
      }
    }
    delete e;
  }
}

void CTaskControlWithTrans::SetTransFactory(ITrans3DFactory* factory) {
  m_Transiter.SetFactory(factory);
  // Skipped when m_pRunner is m_Transiter itself, which has the factory already.
  if (m_pRunner != &m_Transiter) m_pRunner->SetFactory(factory);
}

bool CTaskControlWithTrans::_Add(ITask* task, ITaskFactory* factory, int id, bool owned, bool now) {
  auto* e = new TransTaskEntry;
  e->task = task;
  e->factory = factory;
  e->id = id;
  e->owned = owned;
  m_Master.push_back(e);
  {
    // Until it is put in a list the entry counts no users: a flush reached
    // from inside OnAdd (a scene that calls a menu at once, which draws the
    // small image) would delete the task that is being added.
    WalkGuard guard(&m_WalkDepth);
    task->OnAdd();
  }
  // m_Current lets the task run without a transition; in m_Incoming it waits for the next begin
  // call. As this comes after OnAdd, the task cannot find itself by id there.
  _Put(now ? m_Current : m_Incoming, e);
  return true;
}

bool CTaskControlWithTrans::AddTask(ITask* task, int id, bool owned) {
  // Only present tasks block an id. On false the task was not taken over and remains the caller's,
  // even with owned set.
  if (task == nullptr || _FirstPresentById(id) != nullptr) return false;
  return _Add(task, nullptr, id, owned, false);
}

bool CTaskControlWithTrans::AddTaskNow(ITask* task, int id, bool owned) {
  if (task == nullptr || _FirstPresentById(id) != nullptr) return false;
  return _Add(task, nullptr, id, owned, true);
}

bool CTaskControlWithTrans::_AddFromFactory(int kind, int id, ITaskFactory* factory, bool now) {
  if (factory == nullptr || _FirstPresentById(id) != nullptr) return false;
  ITask* task = factory->Create(kind);
  if (task == nullptr) return false;
  return _Add(task, factory, id, true, now);
}

bool CTaskControlWithTrans::AddTaskFromFactory(int kind, int id, ITaskFactory* factory) {
  return _AddFromFactory(kind, id, factory, false);
}

bool CTaskControlWithTrans::AddTaskFromFactoryNow(int kind, int id, ITaskFactory* factory) {
  return _AddFromFactory(kind, id, factory, true);
}

void CTaskControlWithTrans::_RemoveDeferred(TransTaskEntry* current, TransTaskEntry* incoming) {
  // The entry is only marked: it stays in m_Current, updated and drawn, until _BeginSwitch leaves
  // it out. A marked incoming entry is dropped at the switch without becoming current.
  if (current != nullptr && !_Has(m_Outgoing, current)) _Put(m_Outgoing, current);
  if (incoming != nullptr && !_Has(m_Outgoing, incoming)) _Put(m_Outgoing, incoming);
}

void CTaskControlWithTrans::_RemoveNow(TransTaskEntry* current, TransTaskEntry* incoming) {
  // The count goes down only if the list really held the entry. During a transition m_Old may
  // still hold it, and the task then stays in the old picture until the end.
  auto take = [](List& list, TransTaskEntry* e) {
    auto it = std::find(list.begin(), list.end(), e);
    if (it == list.end()) return;
    list.erase(it);
    --e->refCount;
  };
  if (current != nullptr) take(m_Current, current);
  if (incoming != nullptr) take(m_Incoming, incoming);
}

void CTaskControlWithTrans::RemoveTask(ITask* task) {
  auto match = [task](const TransTaskEntry* e) { return e->task == task; };
  _RemoveDeferred(_FirstIn(m_Current, match), _FirstIn(m_Incoming, match));
}

void CTaskControlWithTrans::RemoveTaskById(int id) {
  // Marked entries match too, so one is taken from each list. After removing id 5 and adding a new
  // 5, a second remove finds the marked one in m_Current and the new one in m_Incoming, and marks
  // the latter.
  auto match = [id](const TransTaskEntry* e) { return e->id == id; };
  _RemoveDeferred(_FirstIn(m_Current, match), _FirstIn(m_Incoming, match));
}

void CTaskControlWithTrans::RemoveTaskNow(ITask* task) {
  auto match = [task](const TransTaskEntry* e) { return e->task == task; };
  _RemoveNow(_FirstIn(m_Current, match), _FirstIn(m_Incoming, match));
}

void CTaskControlWithTrans::RemoveTaskByIdNow(int id) {
  auto match = [id](const TransTaskEntry* e) { return e->id == id; };
  _RemoveNow(_FirstIn(m_Current, match), _FirstIn(m_Incoming, match));
}

void CTaskControlWithTrans::RemoveAllTask() {
  for (const List* list : {&m_Current, &m_Incoming})
    for (TransTaskEntry* e : List(*list))
      if (!_Has(m_Outgoing, e)) _Put(m_Outgoing, e);
}

void CTaskControlWithTrans::RemoveAllTaskNow() {
  // Entries that are also in m_Old or m_Outgoing keep their count there and are not freed until
  // those lists are emptied.
  _Empty(m_Current);
  _Empty(m_Incoming);
}

bool CTaskControlWithTrans::IsExistTask(ITask* task) { return task != nullptr && _FirstPresent(task) != nullptr; }
bool CTaskControlWithTrans::IsExistTaskById(int id) { return _FirstPresentById(id) != nullptr; }

ITask* CTaskControlWithTrans::GetTask(int id) {
  TransTaskEntry* e = _FirstPresentById(id);
  return e != nullptr ? e->task : nullptr;
}

TaskChange* CTaskControlWithTrans::_FindChange(std::vector<TaskChange>& changes, const TransTaskEntry* e) {
  for (TaskChange& c : changes)
    if (c.entry == e) return &c;
  return nullptr;
}

// One record per entry gathers what was asked since the last switch: suspends and resumes add up,
// so one of each gives 0, and the last new id wins. The reference holds only until another record
// is added, as the vector may move.
TaskChange& CTaskControlWithTrans::_PendingChange(TransTaskEntry* e) {
  if (TaskChange* c = _FindChange(m_PendingChanges, e)) return *c;
  m_PendingChanges.push_back(TaskChange{e, 0, false, 0});
  return m_PendingChanges.back();
}

// Covers each present entry of the task, since one task can be added under several ids, and gives
// true even when none matched.
bool CTaskControlWithTrans::ChangeTaskId(ITask* task, int newId) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) {
      TaskChange& c = _PendingChange(e);
      c.hasNewId = true;
      c.newId = newId;
    }
  return true;
}

bool CTaskControlWithTrans::ChangeTaskIdById(int id, int newId) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) {
      TaskChange& c = _PendingChange(e);
      c.hasNewId = true;
      c.newId = newId;
    }
  return true;
}

// Lookups see the new id at once, but the lists keep their order until the next _Flush sorts them.
bool CTaskControlWithTrans::ChangeTaskIdNow(ITask* task, int newId) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) e->id = newId;
  return true;
}

bool CTaskControlWithTrans::ChangeTaskIdByIdNow(int id, int newId) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) e->id = newId;
  return true;
}

int CTaskControlWithTrans::GetTaskId(ITask* task) {
  TransTaskEntry* e = task != nullptr ? _FirstPresent(task) : nullptr;
  return e != nullptr ? e->id : kAbsentId;
}

// Only noted here: the task goes on running through the next transition and hears Suspend when
// that ends.
bool CTaskControlWithTrans::SuspendTask(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) _PendingChange(e).suspendDelta += 1;
  return true;
}

bool CTaskControlWithTrans::SuspendTaskById(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) _PendingChange(e).suspendDelta += 1;
  return true;
}

bool CTaskControlWithTrans::SuspendAllTask() {
  for (TransTaskEntry* e : _Present()) _PendingChange(e).suspendDelta += 1;
  return true;
}

// A resume works earlier than a suspend: _BeginSwitch already calls Resume, while the count
// follows in EndTransition.
bool CTaskControlWithTrans::ResumeTask(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) _PendingChange(e).suspendDelta -= 1;
  return true;
}

bool CTaskControlWithTrans::ResumeTaskById(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) _PendingChange(e).suspendDelta -= 1;
  return true;
}

bool CTaskControlWithTrans::ResumeAllTask() {
  for (TransTaskEntry* e : _Present()) _PendingChange(e).suspendDelta -= 1;
  return true;
}

void CTaskControlWithTrans::_SuspendStep(TransTaskEntry* e) {
  if (e->task == nullptr) return;
  if (++e->suspendCount == 1) e->task->Suspend();
}

void CTaskControlWithTrans::_ResumeStep(TransTaskEntry* e) {
  // A resume without a suspend is dropped; a count below 0 would keep the task from running, as
  // the walks ask for exactly 0.
  if (e->task == nullptr || e->suspendCount <= 0) return;
  if (--e->suspendCount == 0) e->task->Resume();
}

bool CTaskControlWithTrans::SuspendTaskNow(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) _SuspendStep(e);
  return true;
}

bool CTaskControlWithTrans::SuspendTaskByIdNow(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) _SuspendStep(e);
  return true;
}

bool CTaskControlWithTrans::SuspendAllTaskNow() {
  for (TransTaskEntry* e : _Present()) _SuspendStep(e);
  return true;
}

bool CTaskControlWithTrans::ResumeTaskNow(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) _ResumeStep(e);
  return true;
}

bool CTaskControlWithTrans::ResumeTaskByIdNow(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) _ResumeStep(e);
  return true;
}

bool CTaskControlWithTrans::ResumeAllTaskNow() {
  for (TransTaskEntry* e : _Present()) _ResumeStep(e);
  return true;
}

bool CTaskControlWithTrans::IsSuspendTask(ITask* task) {
  TransTaskEntry* e = task != nullptr ? _FirstPresent(task) : nullptr;
  if (e == nullptr) return false;
  // Answers for the time after the noted changes. A count of 1 with -1 in the running transition
  // gives 0 and so false, though suspendCount is still 1; a pending +1 on top makes it true again.
  int count = e->suspendCount;
  if (TaskChange* c = _FindChange(m_ActiveChanges, e)) count += c->suspendDelta;
  if (TaskChange* c = _FindChange(m_PendingChanges, e)) count += c->suspendDelta;
  return count > 0;
}

bool CTaskControlWithTrans::IsSuspendTaskById(int id) {
  TransTaskEntry* e = _FirstPresentById(id);
  return e != nullptr && IsSuspendTask(e->task);
}

// The stop flags have no deferred form: they act at once, on incoming tasks too, and the task is
// not told.
bool CTaskControlWithTrans::SetStopUpdate(ITask* task, bool flag) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) e->stopUpdate = flag;
  return true;
}

bool CTaskControlWithTrans::SetStopUpdateById(int id, bool flag) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) e->stopUpdate = flag;
  return true;
}

bool CTaskControlWithTrans::SetStopUpdateAll(bool flag) {
  for (TransTaskEntry* e : _Present()) e->stopUpdate = flag;
  return true;
}

bool CTaskControlWithTrans::SetStopDraw(ITask* task, bool flag) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task) e->stopDraw = flag;
  return true;
}

bool CTaskControlWithTrans::SetStopDrawById(int id, bool flag) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id) e->stopDraw = flag;
  return true;
}

bool CTaskControlWithTrans::SetStopDrawAll(bool flag) {
  for (TransTaskEntry* e : _Present()) e->stopDraw = flag;
  return true;
}

bool CTaskControlWithTrans::IsStopUpdate(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task && e->stopUpdate) return true;
  return false;
}

bool CTaskControlWithTrans::IsStopUpdateById(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id && e->stopUpdate) return true;
  return false;
}

bool CTaskControlWithTrans::IsStopDraw(ITask* task) {
  for (TransTaskEntry* e : _Present())
    if (e->task == task && e->stopDraw) return true;
  return false;
}

bool CTaskControlWithTrans::IsStopDrawById(int id) {
  for (TransTaskEntry* e : _Present())
    if (e->id == id && e->stopDraw) return true;
  return false;
}

int CTaskControlWithTrans::GetTaskCount() { return static_cast<int>(_Present().size()); }

// Positions run through m_Current and then m_Incoming, so the incoming tasks follow in the order
// they were added, whatever their ids.
int CTaskControlWithTrans::GetTaskIdAt(int n) {
  const List present = _Present();
  if (n < 0 || n >= static_cast<int>(present.size())) return kAbsentId;
  return present[static_cast<std::size_t>(n)]->id;
}

// Steps 1 to 7 shared by both begin forms: the new set of tasks becomes
// current and the waiting changes become the transition's.
void CTaskControlWithTrans::_BeginSwitch() {
  // A transition still running is finished first, so that its changes are applied before the new
  // ones replace them.
  if (m_bInTransition) EndTransition();
  _Empty(m_Old);
  // m_Old is filled before m_Current is emptied and takes the outgoing tasks along. With 10 and 20
  // current, 20 outgoing and 30 incoming, m_Old becomes 10 and 20, m_Current 10 and 30, and 20
  // lives on through m_Old until the end.
  for (TransTaskEntry* e : m_Current) _Put(m_Old, e);
  _Empty(m_Current);
  for (TransTaskEntry* e : m_Old)
    if (!_Has(m_Outgoing, e)) _Put(m_Current, e);
  for (TransTaskEntry* e : m_Incoming)
    if (!_Has(m_Outgoing, e)) _Put(m_Current, e);
  _Empty(m_Incoming);
  _Empty(m_Outgoing);
  m_ActiveChanges = std::move(m_PendingChanges);
  m_PendingChanges.clear();
  // A task about to be resumed runs from the transition's first frame.
  for (const TaskChange& c : m_ActiveChanges) {
    TransTaskEntry* e = c.entry;
    // The pointer is looked up in m_Current before it is followed, because the entry may have been
    // removed and freed since the change was noted.
    if (c.suspendDelta == 0 || !_Has(m_Current, e)) continue;
    // Only the call is made; the count waits for EndTransition, so the old picture still leaves
    // the task out. A count of 1 with -1 resumes now, a count of 2 with -1 does not.
    if (e->suspendCount > 0 && e->suspendCount + c.suspendDelta < 1 && e->task != nullptr) e->task->Resume();
  }
  m_bInTransition = true;
}

// When the effect cannot be made the switch still takes place, at once: EndTransition applies the
// changes, and false says that no transition is running.
bool CTaskControlWithTrans::_CreateTransition(int type) {
  if (m_pRunner->Create(type)) return true;
  EndTransition();
  return false;
}

bool CTaskControlWithTrans::BeginTransition(int type, int frames) {
  _BeginSwitch();
  m_Counter.Set(0, kLevelMax, frames);
  m_FadePhase = 0;
  return _CreateTransition(type);
}

// Phase 1 raises the level from 0 to 255, phase 2 holds it there and phase 3 lowers it to 0 again.
// A fadeOut of -1 starts with the hold, a fadeIn of -1 ends right after it.
bool CTaskControlWithTrans::BeginFadeTransition(int type, int /*ignored*/, int fadeOut, int hold, int fadeIn) {
  _BeginSwitch();
  m_FadeOut = fadeOut;
  m_Hold = hold;
  m_FadeIn = fadeIn;
  if (fadeOut == -1) {
    // With start and end equal the counter is a plain timer, and the level stays at 255.
    m_Counter.Set(kFadeMax, kFadeMax, hold);
    m_FadePhase = 2;
  } else {
    m_Counter.Set(0, kFadeMax, fadeOut);
    m_FadePhase = 1;
  }
  return _CreateTransition(type);
}

void CTaskControlWithTrans::EndTransition() {
  if (!m_bInTransition) return;
  // Cleared first, so a task called below that ends the transition again returns at the top.
  m_bInTransition = false;
  m_FadePhase = -1;
  m_pRunner->ReleaseTrans();
  _Empty(m_Old);
  // Moved into a local because a Suspend called in the loop may begin another transition, which
  // refills m_ActiveChanges.
  std::vector<TaskChange> active = std::move(m_ActiveChanges);
  m_ActiveChanges.clear();
  for (const TaskChange& c : active) {
    TransTaskEntry* e = c.entry;
    if (!_Has(m_Current, e)) continue;
    if (c.hasNewId) e->id = c.newId;
    const int before = e->suspendCount;
    // A resume of a task that is not suspended must not leave the count
    // below 0: the task would never run again.
    e->suspendCount = std::max(0, before + c.suspendDelta);
    // Resume is not called here, as _BeginSwitch has done it. A count of 0 with +1 calls Suspend;
    // 1 with +1 does not, since the task was told before.
    if (before <= 0 && e->suspendCount > 0 && e->task != nullptr) e->task->Suspend();
  }
}

// Phases 0 and 3 lead to the end, 1 leads to 2, and 2 leads to 3 or the end; at -1 nothing moves.
void CTaskControlWithTrans::_StepPhase() {
  switch (m_FadePhase) {
    case 0:
    case 3:
      m_Counter.Next();
      if (m_Counter.IsEnd()) EndTransition();
      break;
    case 1:
      m_Counter.Next();
      if (m_Counter.IsEnd()) {
        m_Counter.Set(kFadeMax, kFadeMax, m_Hold);
        m_FadePhase = 2;
      }
      break;
    case 2:
      m_Counter.Next();
      if (m_Counter.IsEnd()) {
        if (m_FadeIn == -1) {
          EndTransition();
        } else {
          m_Counter.Set(kFadeMax, 0, m_FadeIn);
          m_FadePhase = 3;
        }
      }
      break;
    default:
      break;
  }
}

void CTaskControlWithTrans::Update() {
  _Flush();
  if (m_MotionBlur.IsFinishing()) {
    Base::CLinearCounter& counter = m_MotionBlur.GetCounter();
    counter.Next();
    m_MotionBlur.SetStrength(counter.GetValue());
    if (counter.IsEnd()) m_MotionBlur.Clear();
  }
  {
    WalkGuard guard(&m_WalkDepth);
    if (!m_bInTransition) {
      // A copy, because an Update may add or remove tasks at once. A task removed that way is
      // still in the copy and gets its Update in this walk; the raised depth keeps its entry
      // allocated.
      const List walk = m_Current;
      for (TransTaskEntry* e : walk)
        if (e->task != nullptr && e->suspendCount == 0 && !e->stopUpdate) e->task->Update();
    } else {
      List walk = m_Current;
      // Tasks that leave with this transition run until it ends; an entry in both sets is taken
      // once.
      for (TransTaskEntry* e : m_Old)
        if (!_Has(m_Current, e)) walk.push_back(e);
      _Sort(walk);
      // A task about to be resumed runs already; one about to be suspended
      // still runs.
      std::vector<int> effective;
      // Worked out before the first Update, so suspends made during the walk do not change who
      // runs in it. Only negative changes count: 1 with -1 gives 0 and runs, 0 with +1 stays 0 and
      // runs too.
      for (TransTaskEntry* e : walk) {
        int count = e->suspendCount;
        if (TaskChange* c = _FindChange(m_ActiveChanges, e); c != nullptr && c->suspendDelta < 0)
          count = std::max(0, count + c->suspendDelta);
        effective.push_back(count);
      }
      for (std::size_t i = 0; i < walk.size(); ++i) {
        TransTaskEntry* e = walk[i];
        if (e->task != nullptr && !e->stopUpdate && effective[i] == 0) e->task->Update();
      }
    }
  }
  // Asked again, because a task may have ended or begun a transition during the walk. If this step
  // ends it, the flush below frees the tasks that only m_Old still held.
  if (m_bInTransition) _StepPhase();
  _Flush();
}

void CTaskControlWithTrans::_ClearTarget() {
  if (Base::Graphics::CD3DDevice* device = CD3DDeviceReference::GetDevice()) device->ClearTarget(0xFF000000u);
}

void CTaskControlWithTrans::_DrawList(const List& list, bool capture) {
  // Drawing may change the very list passed in, so a copy is walked, from its end: the lowest id
  // first, the highest on top.
  const List walk = list;
  for (std::size_t i = walk.size(); i-- > 0;) {
    TransTaskEntry* e = walk[i];
    if (e->task == nullptr || e->suspendCount != 0 || e->stopDraw) continue;
    if (capture)
      e->task->DrawCapture();
    else
      e->task->Draw();
  }
}

void CTaskControlWithTrans::Draw() {
  _Flush();
  {
    WalkGuard guard(&m_WalkDepth);
    _ClearTarget();
    if (m_bInTransition) {
      m_pRunner->BeginRenderOld();
      _ClearTarget();
      _DrawList(m_Old, false);
    }
    // A task may end the transition (Clear) while it draws.
    if (m_bInTransition) {
      m_pRunner->EndRenderOld();
      m_pRunner->BeginRenderNew();
      _ClearTarget();
      // The new picture shows the tasks as they will be after the transition.
      struct Saved {
        TransTaskEntry* entry;
        std::int32_t id;
        std::int32_t count;
      };
      std::vector<Saved> saved;
      // Ids and counts are changed for this one drawing and put back below. Left in place, the
      // suspend changes would be added a second time by EndTransition.
      for (const TaskChange& c : m_ActiveChanges) {
        TransTaskEntry* e = c.entry;
        if (!_Has(m_Current, e)) continue;
        saved.push_back({e, e->id, e->suspendCount});
        if (c.hasNewId) e->id = c.newId;
        e->suspendCount = std::max(0, e->suspendCount + c.suspendDelta);
      }
      // Sorts by the borrowed ids; the _Flush that ends Draw brings back the order of the real
      // ones.
      _Sort(m_Current);
      _DrawList(m_Current, false);
      for (const Saved& s : saved) {
        s.entry->id = s.id;
        s.entry->suspendCount = s.count;
      }
      if (m_bInTransition) {
        m_pRunner->EndRenderNew();
        m_pRunner->Draw(m_Counter.GetValue());
      }
    } else {
      _DrawList(m_Current, false);
    }
    // Comes after the tasks or the combined transition, so it works on the finished picture.
    m_MotionBlur.Draw();
  }
  _Flush();
}

bool CTaskControlWithTrans::GetPlainDrawOrder(std::vector<ITask*>* tasks) {
  tasks->clear();
  // A plain list of tasks cannot describe a transition or a blur, so the caller gets false and an
  // empty vector. The filter below has to stay the same as in _DrawList.
  if (m_bInTransition || IsMotionBlur()) return false;
  _Flush();
  for (std::size_t i = m_Current.size(); i-- > 0;) {
    const TransTaskEntry* e = m_Current[i];
    if (e->task == nullptr || e->suspendCount != 0 || e->stopDraw) continue;
    tasks->push_back(e->task);
  }
  return true;
}

// Takes the current set alone: no transition, no blur, and the target is not cleared first.
void CTaskControlWithTrans::DrawCapture() {
  _Flush();
  {
    WalkGuard guard(&m_WalkDepth);
    _DrawList(m_Current, true);
  }
  _Flush();
}

void CTaskControlWithTrans::Restore() {
  WalkGuard guard(&m_WalkDepth);
  // Walks m_Master instead of the lists, so old, incoming and suspended tasks are rebuilt as well.
  const List walk = m_Master;
  for (TransTaskEntry* e : walk)
    if (e->task != nullptr) e->task->Restore();
}

void CTaskControlWithTrans::Clear() {
  StopMotionBlur();
  // Must come while m_Current is still filled: EndTransition applies the noted changes only to
  // entries it finds there.
  EndTransition();
  _Empty(m_Current);
  _Empty(m_Old);
  _Empty(m_Incoming);
  _Empty(m_Outgoing);
  m_PendingChanges.clear();
  m_ActiveChanges.clear();
  m_FadePhase = -1;
  // Inside a walk the entries are still held by the walk's copies: the
  // flush that ends it tells and frees them.
  _Flush();
}

bool CTaskControlWithTrans::StartMotionBlur(int strength) {
  m_MotionBlur.Clear();
  Base::Graphics::CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
  // The limit is 40 x 1024 x 1024, and exactly that much is not enough. Without a blur the call
  // still gives true; IsMotionBlur tells whether one was made.
  if (caps != nullptr && caps->GetTextureMemory() > kMotionBlurTextureMemory && m_MotionBlur._Create()) {
    m_MotionBlur.SetStrength(strength);
    m_MotionBlur.SetNoPreviousFrame(true);
    m_MotionBlur.SetRestorePending(false);
  }
  return true;
}

void CTaskControlWithTrans::FinishMotionBlur(int frames) {
  if (frames <= 0) {
    m_MotionBlur.Clear();
    return;
  }
  // Runs from the present strength down to 0; Update steps the counter and clears the blur when it
  // ends.
  m_MotionBlur.GetCounter().Set(m_MotionBlur.GetStrength(), 0, frames);
  m_MotionBlur.SetFinishing(true);
}

void CTaskControlWithTrans::StopMotionBlur() { m_MotionBlur.Clear(); }

bool CTaskControlWithTrans::IsMotionBlur() { return m_MotionBlur.IsCreated(); }

}  // namespace VeskGameSDK4th::GameBase
