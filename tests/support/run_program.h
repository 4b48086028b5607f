// Runs one of the project's programs as a child process, with its output
// captured, for tests of how a program meets its user (exit status, stderr,
// signals).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk_test {

struct ProgramResult {
  int exit_code = -1;     // when it exited
  int signal = 0;         // when a signal ended it
  bool timed_out = false;  // killed after the time limit
  std::string out;
  std::string err;
};

struct ProgramOptions {
  // Environment changes: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string working_folder;  // empty: the test's
  // Only a guard against a hang: a loaded machine (or the sanitizers) can take
  // tens of seconds to start even a small program.
  int time_limit_ms = 120000;
  // Looked at each time stderr grows; when it answers true the signal is sent
  // (once).
  std::function<bool(const std::string& err)> signal_when;
  int signal = 15;  // SIGTERM
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace vesk_test
