// The plain task container: tasks under integer ids, updated from the highest
// id down and drawn from the lowest up (the highest on top). Tasks may add,
// remove and renumber tasks, themselves included, while the container walks
// them: during a walk structural changes are deferred to the flush that ends
// it. Application thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gamebase/task.h"
#include "gamebase/task_factory.h"

namespace VeskGameSDK4th::GameBase {

struct TaskEntry {
  ITask* task = nullptr;
  ITaskFactory* factory = nullptr;
  std::int32_t id = 0;
  bool stopUpdate = false;
  bool stopDraw = false;
  std::int32_t suspendCount = 0;  // never below 0
  bool removed = false;           // waits for the flush
  bool leaving = false;           // inside its OnRemove: a second remove is ignored
  bool owned = false;
};

class CTaskControl : public ITask {
 public:
  CTaskControl() = default;
  CTaskControl(const CTaskControl&) = delete;
  CTaskControl& operator=(const CTaskControl&) = delete;
  ~CTaskControl() override;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override { SuspendAllTask(); }
  void Resume() override { ResumeAllTask(); }
  void OnRemove() override {}
  void DrawCapture() override;

  virtual void Clear() { RemoveAllTask(); }
  virtual bool AddTaskFromFactory(int kind, int id, ITaskFactory* factory);
  virtual bool AddTask(ITask* task, int id, bool owned);
  virtual void RemoveTask(ITask* task);
  virtual void RemoveTaskById(int id);
  virtual void RemoveAllTask();
  virtual bool IsExistTask(ITask* task);
  virtual bool IsExistTaskById(int id);
  virtual ITask* GetTask(int id);
  virtual bool ChangeTaskId(ITask* task, int newId);
  virtual bool ChangeTaskIdById(int id, int newId);
  virtual int GetTaskId(ITask* task);
  virtual bool SuspendTask(ITask* task);
  virtual bool SuspendTaskById(int id);
  virtual bool SuspendAllTask();
  virtual bool ResumeTask(ITask* task);
  virtual bool ResumeTaskById(int id);
  virtual bool ResumeAllTask();
  virtual bool IsSuspendTask(ITask* task);
  virtual bool IsSuspendTaskById(int id);
  virtual bool SetStopUpdate(ITask* task, bool flag);
  virtual bool SetStopUpdateById(int id, bool flag);
  virtual void SetStopUpdateAll(bool flag);
  virtual bool SetStopDraw(ITask* task, bool flag);
  virtual bool SetStopDrawById(int id, bool flag);
  virtual void SetStopDrawAll(bool flag);
  virtual bool IsStopUpdate(ITask* task);
  virtual bool IsStopUpdateById(int id);
  virtual bool IsStopDraw(ITask* task);
  virtual bool IsStopDrawById(int id);
  virtual bool IsEmpty() { return GetTaskCount() == 0; }
  virtual int GetTaskCount();
  virtual int GetTaskIdAt(int n);
  virtual bool DetachTask(ITask* task);
  virtual bool DetachTaskById(int id);
  virtual bool IsOwnTask(ITask* task);
  virtual bool IsOwnTaskById(int id);

 private:
  TaskEntry* _Find(ITask* task);
  TaskEntry* _FindById(int id);
  void _Flush();
  void _DrawWalk(void (ITask::*draw)());
  void _Sort();
  void _RemoveEntry(TaskEntry* entry);
  bool _NotifyLeaving(TaskEntry* entry);
  static void _DestroyOwned(TaskEntry* entry);
  static void _SuspendStep(TaskEntry* entry);
  static bool _ResumeStep(TaskEntry* entry);
  template <class F>
  void _ForEachLive(F f);

  std::vector<TaskEntry*> m_Main;     // descending id outside a walk
  std::vector<TaskEntry*> m_Pending;  // added during a walk
  std::int32_t m_WalkDepth = 0;
};

}  // namespace VeskGameSDK4th::GameBase
