// Everything that lives in a frame (scenes, windows, managers, sprites) is a
// task: told when it is added and removed, updated and drawn once per frame,
// rebuilt after a device restore, and suspended and resumed.
#pragma once

namespace VeskGameSDK4th::GameBase {

class ITask {
 public:
  virtual void OnAdd() = 0;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  virtual void Restore() = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual void OnRemove() = 0;
  // Drawing for a capture (the save thumbnail); by default the ordinary drawing.
  virtual void DrawCapture() { Draw(); }
  virtual ~ITask() = default;
};

}  // namespace VeskGameSDK4th::GameBase
