// scripts/layers on a small source tree of four libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/bmp_writer.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Lays out a source tree that passes the check, so that a test has to add or replace only the
// files that matter to it. TempFolder gives each test its own folder, and Layers() runs the script
// on whatever the tree holds at that moment.
class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of these calls is the library order, from vesk_platform at the bottom to
    // vesk_sound at the top. The commented call must not count as a library, and the DEPS of
    // vesk_sound stand on a second line, so the call has to be read up to its closing bracket for
    // mixer.cpp to pass.
    Put("src/CMakeLists.txt",
        "# comment: vesk_library(vesk_fake fake)\n"
        "vesk_library(vesk_platform platform DEPS Threads::Threads PRIVATE_DEPS PkgConfig::SDL2)\n"
        "vesk_library(vesk_base base DEPS vesk_platform)\n"
        "vesk_library(vesk_pixel pixel EXCLUDE transitions DEPS vesk_base)\n"
        "vesk_library(vesk_pixel_transitions pixel/transitions DEPS vesk_pixel)\n"
        "vesk_library(vesk_script script DEPS vesk_platform)\n"
        "vesk_library(vesk_sound sound\n"
        "             DEPS vesk_pixel_transitions)\n"
        "add_subdirectory(app)\n");
    // The platform may use its back-ends and its own test hooks; the program
    // on top may include every library.
    Put("src/platform/window.h", "#include <SDL2/SDL.h>\n#include <ft2build.h>\n");
    Put("src/platform/dsound/dsound_hooks.h", "#include \"platform/window.h\"\n");
    // Names the header without a folder, as a file beside the one that includes it.
    Put("src/platform/dsound/dsound.cpp", "#include \"dsound_hooks.h\"\n");
    Put("src/base/file.h", "#include <string>\n#include \"platform/window.h\"\n");
    Put("src/pixel/rows.h", "#include \"base/file.h\"\n");
    Put("src/pixel/transitions/wipe.h", "#include \"pixel/rows.h\"\n");
    Put("src/script/vm.h", "#include \"platform/window.h\"\n");
    Put("src/sound/mixer.cpp", "#include \"sound/mixer.h\"\n#include \"pixel/transitions/wipe.h\"\n");
    // No file of this name is in the tree, and the clean run requires that such an include is
    // passed over without a report.
    Put("src/sound/mixer.h", "#include \"local_missing.h\"\n");
    // Empty, since it only has to exist: src/base/up.cpp includes it later as a header above the
    // libraries.
    Put("src/app/app.h", "");
    Put("src/app/main.cpp", "#include \"sound/mixer.h\"\n#include \"script/vm.h\"\n");
  }
  void Put(const std::string& name, const std::string& text) {
    // A stream does not create folders, so they are made first. The unnamed stream closes at the
    // end of its statement, which puts the text on disk before the script runs. Writing a name
    // again replaces the file.
    const fs::path path = fs::path(dir_.path()) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  vesk_test::ProgramResult Layers() { return vesk_test::RunProgram({LAYERS_SCRIPT, dir_.path()}); }

  vesk_test::TempFolder dir_;
};

TEST_F(LayersTest, ACleanTreePasses) {
  const vesk_test::ProgramResult result = Layers();
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(LayersTest, EachFaultIsNamedWithFileAndLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;  // in the output
  };
  const Case cases[] = {
      // A planted upward include, and one into the sub-folder library.
      {"src/base/file.cpp", "#include <vector>\n#include \"sound/mixer.h\"\n",
       "src/base/file.cpp:2: \"sound/mixer.h\" of vesk_sound runs up the library order from vesk_base"},
      {"src/pixel/blend.cpp", "#include \"pixel/transitions/wipe.h\"\n",
       "src/pixel/blend.cpp:1: \"pixel/transitions/wipe.h\" of vesk_pixel_transitions runs up"},
      // Earlier in the order but not among the dependencies.
      {"src/script/vm.cpp", "#include \"script/vm.h\"\n  #  include \"base/file.h\"\n",
       "src/script/vm.cpp:2: \"base/file.h\" of vesk_base, which vesk_script does not depend on"},
      {"src/base/up.cpp", "#include \"app/app.h\"\n", "src/base/up.cpp:1: \"app/app.h\" lies above every library"},
      {"src/sound/out.cpp", "#include <SDL.h>\n", "src/sound/out.cpp:1: back-end header <SDL.h> outside src/platform"},
      {"src/base/font.cpp", "#include <fontconfig/fontconfig.h>\n", "back-end header <fontconfig/fontconfig.h>"},
      {"src/sound/movie.cpp", "#include <libavcodec/avcodec.h>\n", "back-end header <libavcodec/avcodec.h>"},
      {"src/app/play.cpp", "#include \"platform/dsound/dsound_hooks.h\"\n",
       "src/app/play.cpp:1: test-hook header \"platform/dsound/dsound_hooks.h\" included by engine code"},
  };
  // These files join the clean tree of SetUp(), so every report must come from one of them.
  for (const Case& c : cases) Put(c.file, c.text);
  const vesk_test::ProgramResult result = Layers();
  EXPECT_EQ(result.exit_code, 1);
  // The expected texts are searched for as parts of the output, so some of them stop before the
  // end of their line.
  for (const Case& c : cases) EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.file;
  // Each fault once, and nothing else.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), std::ssize(cases)) << result.out;
}

TEST_F(LayersTest, ATreeWithoutLibrariesIsRefused) {
  // Replaces the list written by SetUp() while the headers stay. Status 2 sets a tree that cannot
  // be checked apart from one with faults, which gives 1.
  Put("src/CMakeLists.txt", "add_subdirectory(app)\n");
  const vesk_test::ProgramResult result = Layers();
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("no vesk_library()"), std::string::npos) << result.err;
}

}  // namespace
