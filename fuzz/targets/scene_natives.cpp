// A scene script calling the natives a scene script's task registers, with
// arguments made from the input: ints at the extremes, floats with inf and
// nan, strings, null, tables, and too few or too many of them. The task runs
// on the software device with the sound mixer pumped by hand, so pictures
// and sounds really load. Input: calls of three bytes or more: the native
// (by number among the registered names), the argument count (0..7), then
// one byte per argument picking its value.
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/window.h"
#include "fuzz_target.h"
#include "gamebase/texture_pool.h"
#include "graphics/draw_frame.h"
#include "platform/dsound/dsound_hooks.h"
#include "scriptframe/game_script.h"
#include "sound/direct_sound.h"
#include "sound/wave_sound_ds_manager.h"
#include "talk/config_data.h"
#include "writers/audio_writer.h"
#include "writers/bmp_writer.h"

namespace {

using VeskGameSDK4th::Base::CAppManager;
using VeskGameSDK4th::Base::CGameWindow;
using VeskGameSDK4th::Base::CWindowInfo;
using VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame;
using VeskGameSDK4th::GameFrameWithScript::CGameScript;

// Just enough of an application for the thread registry: the window.
class WindowApp : public VeskGameSDK4th::Base::IAppBase {
 public:
  explicit WindowApp(VeskGameSDK4th::Base::IWindow* window) : m_pWindow(window) {}
  void Execute() override {}
  bool Run() override { return true; }
  void Close() override {}
  void ForceClose() override {}
  bool Update() override { return true; }
  void RequestStop() override {}
  VeskGameSDK4th::Base::IWindow* GetWindow() override { return m_pWindow; }
  HWND GetHWnd() override { return m_pWindow->GetHWnd(); }
  VeskGameSDK4th::Base::CIntervalTimer* GetIntervalTimer() override { return nullptr; }

 private:
  VeskGameSDK4th::Base::IWindow* m_pWindow;
};

HWND soundWindow = nullptr;

// The window, device and mixer, made once for the process.
struct Stage {
  Stage() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    pump = std::make_unique<platform::dsound::AudioManualPumpScope>();
    CWindowInfo info;
    info.m_ClassName = "FuzzSceneNatives";
    info.m_Width = 64;
    info.m_Height = 48;
    ready = window.Create(info);
    CAppManager::GetInstance()->RegisterApp(&app);
    ready = ready && frame.Initialize() && VeskGameSDK4th::Base::CDirectSoundManager::Initialize(window.GetHWnd());
    // The sound device is let go at exit before the statics it leans on (the
    // COM lock among them) are destroyed: registered after they were made, it runs first.
    if (ready) {
      VeskGameSDK4th::Base::CWaveSoundDSManager::GetInstance();  // made now, so destroyed after the handler
      soundWindow = window.GetHWnd();
      atexit([] { VeskGameSDK4th::Base::CDirectSoundManager::Release(soundWindow); });
    }
    config.Reset();
    config.m_ScreenWidth = 64;
    config.m_ScreenHeight = 48;
  }
  std::unique_ptr<platform::dsound::AudioManualPumpScope> pump;
  CGameWindow window;
  WindowApp app{&window};
  CDirect3DDrawFrame frame;
  VeskGameSDK4th::GameLibrary::CConfigData config;
  bool ready = false;
};

Stage& GetStage() {
  static Stage* stage = new Stage();  // lives to the end of the process
  return *stage;
}

// The values an argument can take.
const char* const kValues[] = {
    "0", "1", "-1", "2", "3", "5", "100", "-100", "101", "1000", "300000", "2147483647", "(-2147483647 - 1)",
    "0.0", "1.5", "-0.5", "1e30", "-1e30", "(1e300 * 1e300)", "(-1e300 * 1e300)", "((1e300 * 1e300) - (1e300 * 1e300))",
    "\"\"", "\"a.bmp\"", "\"s.wav\"", "\"none.bmp\"", "\"..\\\\..\\\\x\"", "\"\\x82\"",
    "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"",
    "null", "true", "false", "[]", "{}", "\"Trans_Fade\"",
};
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

void Run(const std::uint8_t* data, std::size_t size) {
  Stage& stage = GetStage();
  if (!stage.ready || size > 4096) return;
  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  folder.Write("a.bmp", vesk_test::MakeBmp(8, 4, 24, std::vector<std::uint32_t>(32, 0xFF336699u)));
  vesk_fuzz::Bytes wave = vesk_test::WaveBytes({}, vesk_test::SampleBytes(vesk_test::Pattern16(2, 64)));
  folder.Write("s.wav", wave);

  VeskGameSDK4th::GameBase::CTexturePool pool;
  auto script = std::make_unique<CGameScript>();
  script->m_pTexturePool = &pool;
  script->m_pConfigData = &stage.config;
  script->m_Squirrel.SetVM(sq_open(1024));
  HSQUIRRELVM vm = script->m_Squirrel.GetVM();
  // The base library's names, so that only the natives are called.
  folder.Write("base.nut", vesk_fuzz::ToBytes("__base <- {}; foreach (k, v in getroottable()) __base[k] <- true;"));
  if (!script->m_Squirrel.LoadScript("base.nut")) __builtin_trap();
  script->_RegisterNatives();

  std::string source =
      "local __n = []; foreach (k, v in getroottable()) if (!(k in __base) && k != \"__base\") __n.append(k);\n"
      "__n.sort(); local __r = getroottable();\n";
  for (std::size_t i = 0; i + 2 <= size;) {
    const std::string index = std::to_string(data[i]);
    const std::size_t count = std::min<std::size_t>(data[i + 1] % 8, size - i - 2);
    i += 2;
    source += "try { __r[__n[" + index + " % __n.len()]](";
    for (std::size_t a = 0; a < count; ++a, ++i) source += std::string(a ? ", " : "") + kValues[data[i] % kValueCount];
    source += "); } catch (e) {}\n";
  }
  folder.Write("t.nut", vesk_fuzz::ToBytes(source));
  sq_setsteplimit(vm, 200000);
  script->m_Squirrel.LoadScript("t.nut");
  script->Update();
  stage.pump->Pump(256);
  script->m_Squirrel.Close();
  script.reset();
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  // Every native with every count, each argument an extreme or odd value.
  for (int n = 0; n < 256; n += 16) {
    vesk_fuzz::Bytes calls;
    for (int k = 0; k < 16; ++k) {
      calls.push_back(static_cast<std::uint8_t>(n + k));
      calls.push_back(static_cast<std::uint8_t>(k % 8));
      for (int a = 0; a < k % 8; ++a) calls.push_back(static_cast<std::uint8_t>(n * 3 + k * 7 + a * 11));
    }
    seeds.push_back(calls);
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(scene_natives, Run, Seeds)
