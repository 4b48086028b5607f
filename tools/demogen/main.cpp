// demogen [--force] OUTPUT_FOLDER [DEMO_FOLDER]
// Writes the demo game into OUTPUT_FOLDER: labelled pictures, a rule picture,
// short Ogg Vorbis tones, the text files of the demo folder copied as they
// are and its talk scripts (scr/*.txt) compiled under the same names. A
// folder that already holds files is written into only with --force.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demogen.h"
#include "talk/talk_script_compiler.h"
#include "writers/read_file.h"
#include "writers/talk_script_writer.h"

#ifndef VESK_DEMO_DIR
#define VESK_DEMO_DIR "demo"
#endif

using namespace VeskGameSDK4th::GameLibrary;

namespace demogen {
namespace {

// ---- The demo folder ---------------------------------------------------------

// Talk scripts (scr/*.txt) are compiled under the same name; every other
// file is copied.
void WriteDemoFolder(const fs::path& demo) {
  std::error_code ec;
  if (!fs::is_directory(demo, ec)) {
    std::fprintf(stderr, "demogen: no demo folder %s\n", demo.string().c_str());
    g_Failed = true;
    return;
  }
  for (auto it = fs::recursive_directory_iterator(demo, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path relative = fs::relative(it->path(), demo);
    std::string gameName = relative.generic_string();
    std::replace(gameName.begin(), gameName.end(), '/', '\\');
    std::string text;
    if (!vesk_test::ReadFile(it->path().string(), &text)) {
      std::fprintf(stderr, "demogen: cannot read %s\n", it->path().string().c_str());
      g_Failed = true;
      continue;
    }
    const bool script = relative.begin()->string() == "scr" && relative.extension() == ".txt";
    if (!script) {
      WriteGameFile(gameName, Bytes(text.begin(), text.end()));
      continue;
    }
    std::vector<TALK_COMMAND> commands;
    std::string error;
    if (!CompileTalkScript(text, &commands, &error)) {
      std::fprintf(stderr, "%s: %s\n", it->path().string().c_str(), error.c_str());
      g_Failed = true;
      continue;
    }
    WriteGameFile(gameName, WriteTalkScript(commands));
  }
  if (ec) {
    std::fprintf(stderr, "demogen: cannot list %s\n", demo.string().c_str());
    g_Failed = true;
  }
}

}  // namespace
}  // namespace demogen

int main(int argc, char** argv) {
  using namespace demogen;
  const bool force = argc >= 2 && std::string(argv[1]) == "--force";
  if (force) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: demogen [--force] OUTPUT_FOLDER [DEMO_FOLDER]\n");
    return 2;
  }
  g_Output = argv[1];
  std::error_code ec;
  if (!force && fs::is_directory(g_Output, ec) && !fs::is_empty(g_Output, ec)) {
    std::fprintf(stderr, "demogen: %s already holds files (use --force to write into it)\n", argv[1]);
    return 1;
  }
  fs::create_directories(g_Output, ec);
  if (!fs::is_directory(g_Output, ec)) {
    std::fprintf(stderr, "demogen: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  WritePictures();
  WriteTitlePictures();
  WriteStartUpPictures();
  WriteSystemScreenPictures();
  WriteSoundRoomPictures();
  WriteGalleryPictures();
  WriteStaffRollPictures();
  WriteChoicePictures();
  WriteConfigPictures();
  WriteReplayListPictures();
  WriteDataScreenPictures();
  WriteScriptToolPictures();
  WriteFrameMessageBoxPictures();
  WriteFrameMenuPictures();
  WriteFrameGalleryPictures();
  WriteFrameSoundViewPictures();
  WriteScriptTitleMenu();
  WriteScriptDataScreenPictures();
  WriteTones();
  WriteConfigTones();
  WriteFrameSoundViewTones();
  WriteDemoFolder(argc == 3 ? fs::path(argv[2]) : fs::path(VESK_DEMO_DIR));
  return g_Failed ? 1 : 0;
}
