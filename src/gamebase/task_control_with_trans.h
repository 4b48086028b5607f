// The task container that changes its whole set of tasks through a screen
// transition. Deferred operations (add, remove, suspend, resume, renumber)
// wait for the next BeginTransition, which switches from the old set to the
// new one in one step; while the transition runs both sets run, the old and
// the new set are drawn into two pictures and the runner composes them at
// the level. Also carries the full-screen motion blur. Application thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/counter.h"
#include "gamebase/task.h"
#include "gamebase/task_factory.h"
#include "transitions/motion_blur3d.h"
#include "transitions/transiter3d.h"

namespace VeskGameSDK4th::GameBase {

struct TransTaskEntry {
  ITask* task = nullptr;
  ITaskFactory* factory = nullptr;
  std::int32_t id = 0;
  bool stopUpdate = false;
  bool stopDraw = false;
  std::int32_t suspendCount = 0;  // never below 0
  bool removed = false;           // unused here
  bool owned = false;
  std::int32_t refCount = 0;  // places in the old, current, incoming and outgoing lists
};

// A change that waits for a transition; at most one per entry in a list.
struct TaskChange {
  TransTaskEntry* entry = nullptr;
  std::int32_t suspendDelta = 0;
  bool hasNewId = false;
  std::int32_t newId = 0;
};

class CTaskControlWithTrans : public ITask {
 public:
  using ITransiter3D = Base::Graphics::Graphics3D::ITransiter3D;
  using ITrans3DFactory = Base::Graphics::Graphics3D::ITrans3DFactory;

  CTaskControlWithTrans();
  CTaskControlWithTrans(const CTaskControlWithTrans&) = delete;
  CTaskControlWithTrans& operator=(const CTaskControlWithTrans&) = delete;
  ~CTaskControlWithTrans() override;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override { SuspendAllTaskNow(); }
  void Resume() override { ResumeAllTaskNow(); }
  void OnRemove() override {}
  void DrawCapture() override;

  virtual void SetTransFactory(ITrans3DFactory* factory);
  virtual void Clear();
  virtual bool AddTaskFromFactory(int kind, int id, ITaskFactory* factory);
  virtual bool AddTask(ITask* task, int id, bool owned);
  virtual bool AddTaskFromFactoryNow(int kind, int id, ITaskFactory* factory);
  virtual bool AddTaskNow(ITask* task, int id, bool owned);
  virtual void RemoveTask(ITask* task);
  virtual void RemoveTaskById(int id);
  virtual void RemoveTaskNow(ITask* task);
  virtual void RemoveTaskByIdNow(int id);
  virtual void RemoveAllTask();
  virtual void RemoveAllTaskNow();
  virtual bool IsExistTask(ITask* task);
  virtual bool IsExistTaskById(int id);
  virtual ITask* GetTask(int id);
  virtual bool ChangeTaskId(ITask* task, int newId);
  virtual bool ChangeTaskIdById(int id, int newId);
  virtual bool ChangeTaskIdNow(ITask* task, int newId);
  virtual bool ChangeTaskIdByIdNow(int id, int newId);
  virtual int GetTaskId(ITask* task);
  virtual bool SuspendTask(ITask* task);
  virtual bool SuspendTaskById(int id);
  virtual bool SuspendAllTask();
  virtual bool SuspendTaskNow(ITask* task);
  virtual bool SuspendTaskByIdNow(int id);
  virtual bool SuspendAllTaskNow();
  virtual bool ResumeTask(ITask* task);
  virtual bool ResumeTaskById(int id);
  virtual bool ResumeAllTask();
  virtual bool ResumeTaskNow(ITask* task);
  virtual bool ResumeTaskByIdNow(int id);
  virtual bool ResumeAllTaskNow();
  virtual bool IsSuspendTask(ITask* task);
  virtual bool IsSuspendTaskById(int id);
  virtual bool SetStopUpdate(ITask* task, bool flag);
  virtual bool SetStopUpdateById(int id, bool flag);
  virtual bool SetStopUpdateAll(bool flag);
  virtual bool SetStopDraw(ITask* task, bool flag);
  virtual bool SetStopDrawById(int id, bool flag);
  virtual bool SetStopDrawAll(bool flag);
  virtual bool IsStopUpdate(ITask* task);
  virtual bool IsStopUpdateById(int id);
  virtual bool IsStopDraw(ITask* task);
  virtual bool IsStopDrawById(int id);
  virtual bool IsEmpty() { return GetTaskCount() == 0; }
  virtual int GetTaskCount();
  virtual int GetTaskIdAt(int n);
  virtual bool BeginTransition(int type, int frames);
  virtual void EndTransition();
  virtual bool IsInTransition() { return m_bInTransition; }
  virtual bool BeginFadeTransition(int type, int ignored, int fadeOut, int hold, int fadeIn);
  virtual bool StartMotionBlur(int strength);
  virtual void FinishMotionBlur(int frames);
  virtual void StopMotionBlur();
  virtual bool IsMotionBlur();
  // The tasks a Draw would draw, in its order, when it is a plain walk of the
  // current tasks: false (and none) while a transition runs or the motion
  // blur is on.
  bool GetPlainDrawOrder(std::vector<ITask*>* tasks);

  // Test hook: the runner to call instead of the held one (null: the held one).
  void SetTransiterForTest(ITransiter3D* runner) { m_pRunner = runner != nullptr ? runner : &m_Transiter; }
  Base::Graphics::Graphics3D::CMotionBlur3D& GetMotionBlur() { return m_MotionBlur; }
  int GetFadePhase() const { return m_FadePhase; }
  int GetLevel() const { return m_Counter.GetValue(); }

 private:
  using List = std::vector<TransTaskEntry*>;

  static void _Put(List& list, TransTaskEntry* e) {
    list.push_back(e);
    ++e->refCount;
  }
  static void _Empty(List& list);
  static bool _Has(const List& list, const TransTaskEntry* e);
  static void _Sort(List& list);
  bool _IsPresent(const TransTaskEntry* e) const;
  // The present entries, current list first, then incoming.
  List _Present() const;
  TransTaskEntry* _FirstPresent(ITask* task) const;
  TransTaskEntry* _FirstPresentById(int id) const;
  bool _Add(ITask* task, ITaskFactory* factory, int id, bool owned, bool now);
  bool _AddFromFactory(int kind, int id, ITaskFactory* factory, bool now);
  void _RemoveDeferred(TransTaskEntry* current, TransTaskEntry* incoming);
  void _RemoveNow(TransTaskEntry* current, TransTaskEntry* incoming);
  template <class Match>
  TransTaskEntry* _FirstIn(const List& list, Match match) const;
  TaskChange& _PendingChange(TransTaskEntry* e);
  static TaskChange* _FindChange(std::vector<TaskChange>& changes, const TransTaskEntry* e);
  static void _SuspendStep(TransTaskEntry* e);
  static void _ResumeStep(TransTaskEntry* e);
  void _BeginSwitch();
  bool _CreateTransition(int type);
  void _DrawList(const List& list, bool capture);
  void _Flush();
  void _StepPhase();
  void _ClearTarget();

  std::int32_t m_FadePhase = -1;  // -1 none, 0 plain, 1 fade-out, 2 hold, 3 fade-in
  std::int32_t m_FadeOut = 0;
  std::int32_t m_Hold = 0;
  std::int32_t m_FadeIn = 0;
  List m_Master;  // owns the entries, in order of creation
  List m_Old;
  List m_Current;
  List m_Incoming;
  List m_Outgoing;
  std::vector<TaskChange> m_PendingChanges;
  std::vector<TaskChange> m_ActiveChanges;
  Base::Graphics::Graphics3D::CTransiter3D m_Transiter;
  bool m_bInTransition = false;
  Base::CLinearCounter m_Counter;
  Base::Graphics::Graphics3D::CMotionBlur3D m_MotionBlur;
  ITransiter3D* m_pRunner = &m_Transiter;
  // Above 0 while a walk over copies of the lists runs; the purge waits.
  std::int32_t m_WalkDepth = 0;
};

}  // namespace VeskGameSDK4th::GameBase
