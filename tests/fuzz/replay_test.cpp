// Replays every fuzz target over its seeds and its kept regression inputs (regressions/<target>/), so
// that the g++ trees run each finding that was fixed. A crash names the input that caused it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace fs = std::filesystem;

namespace {

// Runs every registered target as one parameterised test over the files in its seed and regression
// folders. The path of the current input goes into this fixed buffer before the target is called,
// so that the signal handler can print it without allocating when the target aborts or crashes.
char g_current[4096];

void SayInput(int sig) {
  const char head[] = "\nfuzz replay: the input that failed: ";
  (void)!::write(2, head, sizeof head - 1);
  (void)!::write(2, g_current, ::strlen(g_current));
  (void)!::write(2, "\n", 1);
  // With the default action back, raising the signal again ends the process with the original
  // signal, so the caller still sees a crash.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::vector<fs::path> Inputs(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().filename() != "README.md") out.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes each run take the inputs in the same order.
  std::sort(out.begin(), out.end());
  return out;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Replay : public testing::TestWithParam<pcfuzz::Target> {};

TEST_P(Replay, SeedsAndRegressionsRunClean) {
  const pcfuzz::Target t = GetParam();
  pcfuzz::ProgramFolder();
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) std::signal(sig, SayInput);
  const auto seeds = Inputs(fs::path(PC_FUZZ_SEED_DIR) / t.name);
  // EXPECT rather than ASSERT, so the regression inputs still run when there are no seeds.
  EXPECT_FALSE(seeds.empty()) << "no seeds for " << t.name;
  std::vector<fs::path> all = seeds;
  for (auto& p : Inputs(fs::path(PC_FUZZ_REGRESSION_DIR) / t.name)) all.push_back(p);
  for (const auto& p : all) {
    std::snprintf(g_current, sizeof g_current, "%s", p.c_str());
    const std::string bytes = Read(p);
    t.fn(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

std::vector<pcfuzz::Target> AllTargets() {
  std::size_t n = 0;
  const pcfuzz::Target* t = pcfuzz::Targets(&n);
  return std::vector<pcfuzz::Target>(t, t + n);
}

// gtest evaluates AllTargets() while InitGoogleTest registers the tests, after the static
// registrars have run.
INSTANTIATE_TEST_SUITE_P(Targets, Replay, testing::ValuesIn(AllTargets()),
                         [](const testing::TestParamInfo<pcfuzz::Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
