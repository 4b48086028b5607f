// A recording transition runner for the container tests: logs every call
// (with the level of Draw) into the probes' log, and fails Create for the
// kinds in `refuse`.
#pragma once

#include <string>
#include <vector>

#include "task_control_probe.h"
#include "transitions/transiter3d.h"

namespace task_probe {

// Holds a created flag that Create raises and ReleaseTrans lowers; IsCreated reports it without a
// log line. The begin, end and draw calls go through Note, which logs and returns true whatever
// the flag says. The log is borrowed and must outlive the runner.
class RecordingRunner : public VeskGameSDK4th::Base::Graphics::Graphics3D::ITransiter3D {
 public:
  explicit RecordingRunner(Log* log) : m_Log(log) {}
  void SetFactory(VeskGameSDK4th::Base::Graphics::Graphics3D::ITrans3DFactory* f) override {
    factory = f;
    m_Log->Add("R:SetFactory");
  }
  bool Create(int kind) override {
    // A refused kind returns before the flag is touched: with refuse = {7}, Create(7) logs its
    // failure and IsCreated keeps its earlier answer.
    for (int k : refuse)
      if (k == kind) {
        m_Log->Add("R:Create " + std::to_string(kind) + " failed");
        return false;
      }
    m_Log->Add("R:Create " + std::to_string(kind));
    m_bCreated = true;
    return true;
  }
  void ReleaseTrans() override {
    m_Log->Add("R:ReleaseTrans");
    m_bCreated = false;
  }
  bool IsCreated() override { return m_bCreated; }
  bool BeginRenderOld() override { return Note("R:BeginRenderOld"); }
  bool EndRenderOld() override { return Note("R:EndRenderOld"); }
  bool BeginRenderNew() override { return Note("R:BeginRenderNew"); }
  bool EndRenderNew() override { return Note("R:EndRenderNew"); }
  bool Draw(int level) override {
    // Kept as a number too, so a test can compare a whole run of levels.
    levels.push_back(level);
    return Note("R:Draw " + std::to_string(level));
  }

  std::vector<int> refuse;
  std::vector<int> levels;
  VeskGameSDK4th::Base::Graphics::Graphics3D::ITrans3DFactory* factory = nullptr;

 private:
  bool Note(const std::string& s) {
    m_Log->Add(s);
    return true;
  }
  Log* m_Log;
  bool m_bCreated = false;
};

}  // namespace task_probe
