#include "scriptframe/execute_scene.h"

#include <gtest/gtest.h>

namespace {

using VeskGameSDK4th::Base::File::CArchive;
using VeskGameSDK4th::GameFrameWithScript::IExecuteScene;

class CCountingScene : public IExecuteScene {
 public:
  void OnAdd() override {}
  void Update() override {}
  void Draw() override { ++draws; }
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
  int draws = 0;
};

// Saved scene histories hold no scene state: a scene neither writes nor
// consumes bytes, so records around it keep their layout.
TEST(ExecuteScene, SerializeMovesNoBytesAndCaptureDraws) {
  CCountingScene scene;
  CArchive out(true);
  std::int32_t marker = 7;
  scene.Serialize(out);
  out.Serialize(marker);
  EXPECT_EQ(out.GetBuffer().size(), 4u);

  out.SetMode(false);
  CArchive& in = out;
  scene.Serialize(in);
  std::int32_t read = 0;
  in.Serialize(read);
  EXPECT_EQ(read, 7);

  scene.DrawCapture();
  EXPECT_EQ(scene.draws, 1);
}

}  // namespace
