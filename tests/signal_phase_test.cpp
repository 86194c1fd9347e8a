// The real program stopped by a signal in the phases before its first report
// section: as it starts, and while it reads a large alignment for `sites`
// and for `run --alignment`. Each ends with 128 + the signal's number and a
// message, and leaves the existing output file as it was.
#include <fcntl.h>
#include <htslib/bgzf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "session_harness.h"

namespace halvorn {
namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#else
constexpr bool kThreadSanitized = false;
#endif

struct Ended {
  int status = -1;  // the exit status, or -1 when killed by a signal
  std::string err;
};

// Whether process `pid` runs the program (it has been exec'd: the mask a
// forking parent holds for a moment must not count) and has SIGTERM blocked
// (its SigBlk mask in /proc).
bool StopSignalsBlocked(pid_t pid) {
  std::error_code error;
  const auto running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error || !std::filesystem::equivalent(running, HALVORN_BINARY, error)) return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask & (1ULL << (SIGTERM - 1))) != 0;
    }
  }
  return false;
}

// Starts the program with `args`, sends `signalNumber` after `delay` (with
// no delay, the moment the program blocks its stop signals, its first act),
// and waits for it to end.
Ended SignalAfter(const TempFolder& folder, const std::vector<std::string>& args, int signalNumber,
                  std::chrono::milliseconds delay) {
  const std::string errPath = folder / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    std::vector<char*> argv;
    std::string program = HALVORN_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (delay.count() == 0) {
    // As early as the program can hear it: once its stop signals are blocked.
    while (!StopSignalsBlocked(pid)) std::this_thread::yield();
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, signalNumber);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  Ended ended;
  ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  ended.err = ReadFile(errPath);
  return ended;
}

// Three sequences of 96 MiB each, gzip-compressed: a few hundred kilobytes
// that take far longer to read than the delays below.
std::string LargeAlignment(const TempFolder& folder) {
  const std::string path = folder / "large.fa.gz";
  BGZF* file = bgzf_open(path.c_str(), "wg1");
  const std::string chunk(std::size_t{1} << 20, 'A');
  bool written = file != nullptr;
  for (const char* name : {">a\n", ">b\n", ">o\n"}) {
    written = written && bgzf_write(file, name, 3) == 3;
    for (int i = 0; i < 96; ++i) written = written && bgzf_write(file, chunk.data(), chunk.size()) > 0;
    written = written && bgzf_write(file, "\n", 1) == 1;
  }
  written = file != nullptr && bgzf_close(file) == 0 && written;
  EXPECT_TRUE(written);
  return path;
}

TEST(SignalPhaseTest, ASignalWhileReadingLeavesTheOutputAsItWas) {
  TempFolder folder;
  const std::string alignment = LargeAlignment(folder);
  const std::string output = folder / "out.txt";
  struct Case {
    std::string label;
    std::vector<std::string> args;
    int signalNumber;
    std::chrono::milliseconds delay;
  };
  const std::vector<Case> cases = {
      {"sites, as it starts",
       {"sites", alignment, "--outgroup", "o", "--output", output, "--force"},
       SIGTERM,
       std::chrono::milliseconds(0)},
      {"sites, reading",
       {"sites", alignment, "--outgroup", "o", "--output", output, "--force"},
       SIGINT,
       std::chrono::milliseconds(300)},
      {"run --alignment, reading",
       {"run", "--alignment", alignment, "--outgroup", "o", "--output", output, "--force", "--recombination", "0",
        "--replicates", "10", "--seed", "1"},
       SIGHUP,
       std::chrono::milliseconds(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.delay.count() == 0 && kThreadSanitized) {
      // The race detector's runtime blocks every signal while it starts its
      // own thread, before the program's first act, so "blocked" cannot tell
      // when the program listens.
      continue;
    }
    WriteFile(output, "an earlier result\n");
    const Ended ended = SignalAfter(folder, c.args, c.signalNumber, c.delay);
    EXPECT_EQ(ended.status, 128 + c.signalNumber) << ended.err;
    EXPECT_NE(ended.err.find("Halvorn stopped: interrupted"), std::string::npos) << ended.err;
    EXPECT_EQ(ReadFile(output), "an earlier result\n");
  }
}

}  // namespace
}  // namespace halvorn
