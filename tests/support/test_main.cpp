// The test programs' main: GoogleTest's own, with one listener that keeps a
// failing test's trouble to itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Whether the descriptor is a capture GoogleTest made (its captured output
// goes to a file of this name until the capture is taken).
bool Captured(int fd) {
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 && std::string(target, static_cast<std::size_t>(n)).find("gtest_captured_stream.") != std::string::npos;
}

// A test that stops early (a failed assertion) between capturing its output
// and taking what was caught leaves the capture on: the next test to capture
// would end the whole program, and what every later test says would be lost.
// The capture ends with the test, and what it caught is shown with its
// failure.
class CaptureLeftOn : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    if (Captured(STDERR_FILENO)) Show(test, "stderr", testing::internal::GetCapturedStderr());
    if (Captured(STDOUT_FILENO)) Show(test, "stdout", testing::internal::GetCapturedStdout());
  }
  static void Show(const testing::TestInfo& test, const char* stream, const std::string& caught) {
    std::printf("%s.%s ended with its %s still captured; what it caught:\n%s\n", test.test_suite_name(), test.name(),
                stream, caught.c_str());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CaptureLeftOn);
  return RUN_ALL_TESTS();
}
