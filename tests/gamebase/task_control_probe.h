// Probe tasks and factories for the task container tests: every call goes
// into one shared log as "name:Call", so orders across tasks show.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gamebase/task.h"
#include "gamebase/task_factory.h"

namespace task_probe {

using VeskGameSDK4th::GameBase::ITask;
using VeskGameSDK4th::GameBase::ITaskFactory;

struct Log {
  std::vector<std::string> lines;
  int frame = 0;  // written into lines when not 0
  void Add(const std::string& s) { lines.push_back(frame != 0 ? std::to_string(frame) + " " + s : s); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  // Only the lines holding the text.
  std::vector<std::string> Filter(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
};

class Probe : public ITask {
 public:
  Probe(Log* log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
  ~Probe() override {
    m_Log->Add(m_Name + ":Delete");
    if (deleted != nullptr) *deleted = true;
  }
  void OnAdd() override { m_Log->Add(m_Name + ":OnAdd"); }
  void Update() override {
    m_Log->Add(m_Name + ":Update");
    ++updates;
    if (onUpdate) onUpdate();
  }
  void Draw() override {
    m_Log->Add(m_Name + ":Draw");
    if (onDraw) onDraw();
  }
  void Restore() override { m_Log->Add(m_Name + ":Restore"); }
  void Suspend() override { m_Log->Add(m_Name + ":Suspend"); }
  void Resume() override { m_Log->Add(m_Name + ":Resume"); }
  void OnRemove() override {
    m_Log->Add(m_Name + ":OnRemove");
    if (onRemove) onRemove();
  }
  void DrawCapture() override { m_Log->Add(m_Name + ":DrawCapture"); }

  const std::string& Name() const { return m_Name; }
  std::function<void()> onUpdate;
  std::function<void()> onDraw;
  std::function<void()> onRemove;
  bool* deleted = nullptr;
  int updates = 0;

 private:
  Log* m_Log;
  std::string m_Name;
};

// Creates probes named "<prefix><kind>#<n>" (n counts creations of the kind);
// answers null for the kinds in `refuse`. Logs Create and Destroy.
class ProbeFactory : public ITaskFactory {
 public:
  ProbeFactory(Log* log, std::string prefix = "s") : m_Log(log), m_Prefix(std::move(prefix)) {}
  ITask* Create(int kind) override {
    for (int k : refuse)
      if (k == kind) {
        m_Log->Add("Create " + std::to_string(kind) + " null");
        return nullptr;
      }
    const int n = ++m_Created[kind];
    auto* p = new Probe(m_Log, m_Prefix + std::to_string(kind) + "#" + std::to_string(n));
    m_Log->Add("Create " + p->Name());
    last = p;
    if (onCreate) onCreate(p);
    return p;
  }
  void Destroy(ITask* task) override {
    m_Log->Add("Destroy " + static_cast<Probe*>(task)->Name());
    delete task;
  }
  int Created(int kind) const {
    auto it = m_Created.find(kind);
    return it == m_Created.end() ? 0 : it->second;
  }
  std::vector<int> refuse;
  Probe* last = nullptr;
  std::function<void(Probe*)> onCreate;

 private:
  Log* m_Log;
  std::string m_Prefix;
  std::map<int, int> m_Created;
};

}  // namespace task_probe
