// The whole system under a long run with faults: Lumvex --headless on the simulated board takes sample
// jobs back to back through the mailslot while the board's control file throws faults at it at random
// passes (a seed printed, PC_SOAK_SEED repeats a run), and the operator pauses, resumes and cancels on
// the keypad. Every job must end as its fault decides, the program must never hang (a watchdog on the
// process clock fails the run with the program's thread stacks), no job thread may outlive its job, the
// memory must stay flat, and every job that printed to the end must have fired exactly the job side's
// passes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "drive/config_file_io.h"
#include "mainapp/tasklist/history_file.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "support/child_process.h"
#include "support/lone_job.h"
#include "support/temp_program_folder.h"
#include "system_files.h"

#ifndef PC_SOAK_JOBS
#define PC_SOAK_JOBS 30
#endif

namespace {
namespace soak {

namespace fs = std::filesystem;
using systemtest::LogText;
using systemtest::SetKey;

constexpr const char* kBoardSim =
    "[BoardSim]\nUsb=3.0\nMotorTimeScale=1\nClockScale=20\nPassLog=1\nKeepMemories=0\n";
// The board's transfers per block of the samples (a pass of 4442112 bytes in chunks of 0x160000): the
// board's length and sum faults hit single transfers, the host reads both back once per block.
constexpr int kTransfersPerBlock = 4;
// The bottle label takes the data faults (its blocks are what kTransfersPerBlock counts); the other
// scenarios take either sample, the larger plate now and then.
constexpr const char* kSamples[] = {"samples/bottle_label.prn", "samples/flat_plate.prn"};
constexpr std::int64_t kJobBoundMs = 90'000;   // the longest a job may take, faults included
constexpr std::int64_t kRunBoundMs = 270'000;  // the whole run, within ctest's 300 s

// What a job meets and how it must end.
enum class End { kDone, kFailed, kCancelled };
struct Scenario {
  const char* name;
  std::vector<std::string> lines;  // control-file lines, in turn, at the fault's pass
  End end;
  int code = 0;     // the error the job fails with
  int pauseMs = 0;  // wall time between the lines
  // A fault of the data path: armed before the job goes in, to hit a random one of its first blocks
  // (the job's data is on the board long before its first pass ends).
  bool onData = false;
  bool perBlock = false;  // the count is of blocks sent again: times the transfers of a block
  bool holds = false;     // the job stands still between the lines
};

// Fewer than five failures in a row are retried away; five stop the job with that kind's code. A pulled
// cable cancels the job at once (no hot-plug handling on the default machine) and the returned one
// brings the printer up again; the keypad's pause key pauses and resumes, its cancel key cancels.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> all = {
      {"clean", {}, End::kDone},
      {"four failed bulk transfers", {"BulkFail 4"}, End::kDone, 0, 0, true},
      {"five failed bulk transfers", {"BulkFail 5"}, End::kFailed, 10008, 0, true},
      {"two short bulk transfers", {"BulkShort 2"}, End::kDone, 0, 0, true},
      {"three wrong lengths read back", {"WrongLength 3"}, End::kDone, 0, 0, true, true},
      {"five wrong lengths read back", {"WrongLength 5"}, End::kFailed, 10045, 0, true, true},
      {"four wrong sums read back", {"WrongSum 4"}, End::kDone, 0, 0, true, true},
      {"five wrong sums read back", {"WrongSum 5"}, End::kFailed, 10046, 0, true, true},
      {"two failed pointer reads", {"PointerReadFail 2"}, End::kDone, 0, 0, true},
      {"a stuck read pointer", {"StuckReadPointer 1", "StuckReadPointer 0"}, End::kDone, 0, 400},
      {"pause and resume on the keypad",
       {"PressKey 0x20", "PressKey 0x20"},
       End::kDone,
       0,
       1500,
       false,
       false,
       true},
      {"cancel on the keypad", {"PressKey 0x21"}, End::kCancelled},
      {"the cable pulled and returned", {"PullCable", "ReturnCable"}, End::kCancelled, 0, 1000},
  };
  return all;
}

// The number of passes in the board's pass log, without reading their bytes.
std::size_t PassCount(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::size_t n = 0;
  std::uint32_t head[3];
  while (in.read(reinterpret_cast<char*>(head), sizeof head) && in.seekg(head[1], std::ios::cur)) ++n;
  return n;
}

// A number of the program's /proc/<pid>/status ("Threads", "VmRSS"); -1 when it is gone.
long ProcStatus(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Every thread's stack of a running program: gdb when it can attach, else what the kernel tells.
std::string ThreadStacks(pid_t pid) {
  std::string out;
  const std::string command =
      "gdb -p " + std::to_string(pid) + " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  if (out.find("Thread ") != std::string::npos) return out;
  out += "\n(no gdb stacks; the threads as the kernel sees them)\n";
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : fs::directory_iterator(tasks, ec)) {
    std::ifstream comm(t.path() / "comm"), wchan(t.path() / "wchan");
    std::string c, w;
    std::getline(comm, c), std::getline(wchan, w);
    out += t.path().filename().string() + " " + c + " in " + w + "\n";
  }
  return out;
}

// Fails the run when its deadline on the process clock passes: the program's stacks are taken, then it
// is killed, so that every wait of the test ends at once.
class Watchdog {
 public:
  explicit Watchdog(pid_t pid) : pid_(pid), thread_([this] { Run(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void Arm(std::int64_t ms) { deadline_ = platform::clock::TickCount64() + ms; }
  bool Fired() const { return fired_; }
  const std::string& Stacks() const { return stacks_; }  // read once Fired() is true

 private:
  void Run() {
    while (!stop_) {
      if (deadline_ > 0 && static_cast<std::int64_t>(platform::clock::TickCount64()) > deadline_) {
        stacks_ = ThreadStacks(pid_);
        ::kill(pid_, SIGKILL);
        fired_ = true;
        return;
      }
      platform::clock::Sleep(50);
    }
  }
  pid_t pid_;
  std::atomic<bool> stop_{false}, fired_{false};
  std::atomic<std::int64_t> deadline_{0};
  std::string stacks_;
  std::thread thread_;
};

class Soak : public ::testing::Test {
 protected:
  Soak() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr) oldTmp_ = tmp;
    fs::create_directories(PC_SYSTEM_SCRATCH);
    ::setenv("TMPDIR", PC_SYSTEM_SCRATCH, 1);
    folder_ = std::make_unique<testsupport::TempProgramFolder>();
    platform::SetIpcNamespace("soak-" + std::to_string(::getpid()));
  }
  ~Soak() override {
    watchdog_.reset();
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    // A failed run's logs stay for a look (the next failed run replaces them).
    if (HasFailure()) {
      const fs::path kept = fs::path(PC_SYSTEM_SCRATCH) / "soak-failed";
      std::error_code ec;
      fs::remove_all(kept, ec);
      fs::create_directories(kept, ec);
      for (const char* rel : {"Log", "output.txt", "config/boardsim.control", "Record"})
        fs::copy(In(rel), kept / fs::path(rel).filename(), fs::copy_options::recursive, ec);
    }
    platform::ClearIpcNamespace();
    folder_.reset();
    if (oldTmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
  }

  fs::path In(std::string_view rel) const { return *folder_ / rel; }
  fs::path Bin() const { return testsupport::DefaultProgramFolder(); }
  std::string Output() const {
    std::ifstream in(In("output.txt"), std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    return all.size() > 20000 ? all.substr(all.size() - 20000) : all;
  }

  pid_t Start(const fs::path& program, const std::vector<std::string>& args) {
    return testsupport::SpawnProgram(program, args, In("output.txt"));
  }
  int RunToEnd(const fs::path& program, const std::vector<std::string>& args) {
    return testsupport::RunProgram(program, args, In("output.txt"));
  }

  // Waits on the process clock until pred holds; false when the watchdog fired first.
  template <typename Pred>
  bool Until(Pred pred) {
    while (!pred()) {
      if (watchdog_ && watchdog_->Fired()) return false;
      platform::clock::Sleep(20);
    }
    return true;
  }

  void Control(const std::string& line) {
    std::ofstream(In("config/boardsim.control"), std::ios::binary | std::ios::app) << line << '\n';
  }

  void PrepareFolder() {
    for (const char* rel : {"Config.ini", "Language", "config", "system", "SpecialPRN", "Template"})
      folder_->CopyFromDefault(rel);
    folder_->Write("Record/RavelinResult.bin", "");
    for (const char* rel : {"config/PFRPFI.sp", "config/PFRPPI.sp"}) fs::remove(In(rel));
    SetKey(In("Config.ini"), "nNetworkPrinting", "1");
    SetKey(In("Config.ini"), "bAutoRIPPrintTask", "1");
    SetKey(In("Config.ini"), "nPowerFailureRecoveryPrintingMode", "1");  // the job record kept
    folder_->Write("config/boardsim.ini", kBoardSim + std::string("Control=1\n"));
    folder_->Write("config/boardsim.control", "");
    fs::create_symlink(Bin() / "Sablet", In("Sablet"));
    fs::create_directories(In("samples"));
    for (const char* s : kSamples) fs::create_symlink(Bin() / s, In(s));
  }

  std::vector<__PRINT_TASK_INFO> History() {
    std::vector<__PRINT_TASK_INFO> h;
    tasklist::ReadHistoryFile(In("Record/RecordHistory.bat"), h);
    return h;
  }

  std::unique_ptr<testsupport::TempProgramFolder> folder_;
  std::string oldTmp_;
  pid_t child_ = -1;
  std::unique_ptr<Watchdog> watchdog_;
};

// One pass as the board fired it, kept as a digest: the soak's passes would fill the disk.
struct PassDigest {
  std::uint32_t address = 0, length = 0, columns = 0;
  std::size_t bytes = 0;
  bool operator==(const PassDigest&) const = default;
};

std::vector<PassDigest> Digests(const fs::path& log) {
  std::vector<PassDigest> out;
  for (const testsupport::FiredPass& p : testsupport::ReadPassLog(log))
    out.push_back({p.address, p.length, p.columns,
                   std::hash<std::string_view>{}(
                       std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size()))});
  return out;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct JobRun {
  const Scenario* scenario;
  std::size_t sample;  // in kSamples
  std::vector<PassDigest> passes;
  int state = -1;  // the task's state in the history; -1 when it did not go there
};

TEST_F(Soak, JobsWithFaultsPausesAndCancelsEachEndAsTheirFaultDecidesAndNothingHangsOrLeaks) {
#ifndef PC_HAVE_LUMVEX
  GTEST_SKIP() << "this tree builds no main program (no Qt)";
#endif
  if (std::getenv("PC_SOAK") == nullptr) GTEST_SKIP() << "runs as the test system_soak (PC_SOAK=1)";
  const char* seedText = std::getenv("PC_SOAK_SEED");
  const std::uint32_t seed = seedText != nullptr
                                 ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10))
                                 : std::random_device{}();
  const char* jobsText = std::getenv("PC_SOAK_JOBS");
  int jobs = jobsText != nullptr ? std::atoi(jobsText) : PC_SOAK_JOBS;  // 0: each scenario once
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);

  // Every scenario at least once, the rest drawn; the order shuffled.
  std::vector<const Scenario*> plan;
  const char* only = std::getenv("PC_SOAK_ONLY");  // a scenario's name, to look at it alone
  for (const Scenario& s : Scenarios())
    if (only == nullptr || std::string(s.name).find(only) != std::string::npos) plan.push_back(&s);
  ASSERT_FALSE(plan.empty());
  const std::vector<const Scenario*> drawn = plan;
  if (jobs <= 0) jobs = static_cast<int>(plan.size());
  while (static_cast<int>(plan.size()) < jobs) plan.push_back(drawn[random() % drawn.size()]);
  std::shuffle(plan.begin(), plan.end(), random);
  plan.resize(jobs);
  // A clean job of the larger sample first: the program has then taken the memory of both samples' jobs.
  const auto clean = std::find(plan.begin(), plan.end(), &Scenarios()[0]);
  if (clean != plan.end()) std::iter_swap(plan.begin(), clean);
  std::cout << "soak seed " << seed << " (PC_SOAK_SEED repeats it), " << jobs << " jobs" << std::endl;

  PrepareFolder();
  child_ = Start(Bin() / "Lumvex", {"--headless"});
  ASSERT_GT(child_, 0);
  watchdog_ = std::make_unique<Watchdog>(child_);
  const std::int64_t runEnd = static_cast<std::int64_t>(platform::clock::TickCount64()) + kRunBoundMs;
  watchdog_->Arm(kJobBoundMs);
  const fs::path passLog = In("config/boardsim.passes");
  // Every job's action thread logs its end as its last line, whatever ended the job.
  auto jobEnds = [&] {
    return Count(LogText(In("Log/datalog.txt")), "End DoThreadNormalPrintActionProcess");
  };

  std::vector<JobRun> runs;
  long baseThreads = -1, midRss = -1;
  for (int i = 0; i < jobs; ++i) {
    const std::size_t sample = plan[i]->onData || (i > 0 && random() % 4 != 0) ? 0 : 1;
    JobRun run{plan[i], sample, {}};
    SCOPED_TRACE(::testing::Message() << "job " << i + 1 << " (" << run.scenario->name << ")");
    watchdog_->Arm(std::min(kJobBoundMs, runEnd - static_cast<std::int64_t>(platform::clock::TickCount64())));
    const std::size_t historyBefore = History().size();
    const std::size_t endsBefore = jobEnds();
    const fs::path job = In(kSamples[run.sample]);
    if (run.scenario->onData) {
      const std::uint32_t block = random() % 5;
      for (const std::string& line : run.scenario->lines) {
        const std::size_t gap = line.find(' ');
        const int count = std::stoi(line.substr(gap + 1)) * (run.scenario->perBlock ? kTransfersPerBlock : 1);
        Control("AfterBulk " + std::to_string(block * kTransfersPerBlock) + " " + line.substr(0, gap) + " " +
                std::to_string(count));
        std::cout << "  block " << block + 1 << ": " << line.substr(0, gap) << " " << count << "\n";
      }
    }
    ASSERT_TRUE(Until([&] { return RunToEnd(Bin() / "jobsend", {job.string()}) == 0; }))
        << "the mailslot never took the job\n"
        << Output() << watchdog_->Stacks();

    if (!run.scenario->onData && !run.scenario->lines.empty()) {
      // At a random early pass, so that the job is under way and has passes left.
      const std::size_t at = 1 + random() % 3;
      ASSERT_TRUE(Until([&] { return PassCount(passLog) >= at || jobEnds() > endsBefore; }))
          << Output() << watchdog_->Stacks();
      for (std::size_t k = 0; k < run.scenario->lines.size(); ++k) {
        if (k > 0) {
          // A paused job fires no pass and does not end until it is resumed; the pass under way when
          // the key came ends first (a pass of the plate takes about half a second here).
          std::this_thread::sleep_for(std::chrono::milliseconds(run.scenario->pauseMs * 2 / 3));
          const std::size_t held = PassCount(passLog);
          std::this_thread::sleep_for(std::chrono::milliseconds(run.scenario->pauseMs / 3));
          if (run.scenario->holds) {
            EXPECT_EQ(PassCount(passLog), held);
            EXPECT_EQ(jobEnds(), endsBefore);
          }
        }
        Control(run.scenario->lines[k]);
      }
    }
    ASSERT_TRUE(Until([&] { return jobEnds() > endsBefore; })) << "the job never ended\n"
                                                               << Output() << watchdog_->Stacks();
    // Then the printer back at ready with the job's threads gone, and the scheduler's ticks past.
    if (baseThreads < 0) baseThreads = ProcStatus(child_, "Threads");  // while this job's have ended
    ASSERT_TRUE(Until([&] { return ProcStatus(child_, "Threads") <= baseThreads; }))
        << "threads left running: " << ProcStatus(child_, "Threads") << " of " << baseThreads << "\n"
        << Output() << watchdog_->Stacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Control("ClearFaults");  // what a failed job left armed
    const std::vector<__PRINT_TASK_INFO> history = History();
    if (history.size() > historyBefore) run.state = history.back().nTaskState;
    // The job record of each sample's first done job, to print it alone at the end.
    const fs::path record = In("config/soak-" + std::to_string(run.sample) + ".sp");
    if (run.state == TASK_DONE && !fs::exists(record)) fs::copy_file(In("config/PFRPFI.sp"), record);
    run.passes = Digests(passLog);
    fs::remove(passLog);
    const long rss = ProcStatus(child_, "VmRSS");
    if (i == jobs / 2) midRss = rss;
    std::cout << "job " << i + 1 << ": " << run.scenario->name << " (" << kSamples[run.sample]
              << "): task state " << run.state << ", " << run.passes.size() << " passes, VmRSS " << rss
              << " KiB" << std::endl;
    runs.push_back(std::move(run));
  }
  const long lastRss = ProcStatus(child_, "VmRSS");
  std::cout << "threads between jobs " << baseThreads << std::endl;

  // Closed as its close box closes it.
  watchdog_->Arm(60'000);
  ASSERT_TRUE(Until([&] {
    ::kill(child_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 25; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(40)))
      if (::waitpid(child_, &status, WNOHANG) == child_) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return false;
  })) << "Lumvex did not close cleanly\n"
      << Output() << watchdog_->Stacks();
  child_ = -1;
  watchdog_.reset();
  EXPECT_TRUE(Until([] { return !platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME); }));

  // Memory: the job buffers are kept from one job to the next, so once the first jobs have printed
  // the program stays as large as it is (the sanitizer tree's exit finds smaller leaks).
  EXPECT_LT(lastRss, midRss + midRss / 8 + 16 * 1024)
      << "VmRSS in KiB, after job " << jobs / 2 + 1 << ": " << midRss;

  // Each job's end, and the error codes of the failed ones in the order they were posted.
  const std::string log = LogText(In("Log/log.txt"));
  std::size_t at = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const JobRun& run = runs[i];
    SCOPED_TRACE(::testing::Message() << "job " << i + 1 << " (" << run.scenario->name << ")");
    // A cancelled task goes to the history only with a copy done; these are cancelled in their first.
    const int want = run.scenario->end == End::kDone     ? TASK_DONE
                     : run.scenario->end == End::kFailed ? TASK_ERROR
                                                         : -1;
    EXPECT_EQ(run.state, want);
    if (run.scenario->end == End::kDone) {
      EXPECT_FALSE(run.passes.empty());
    }
    if (run.scenario->code != 0) {
      const std::size_t found = log.find("错误代码 = " + std::to_string(run.scenario->code), at);
      EXPECT_NE(found, std::string::npos);
      if (found != std::string::npos) at = found;
    }
  }

  // The passes of every job that printed to the end, against the same job printed alone (the board
  // of this process takes no control lines).
  folder_->Write("config/boardsim.ini", kBoardSim);
  for (std::size_t sample = 0; sample < std::size(kSamples); ++sample) {
    const fs::path record = In("config/soak-" + std::to_string(sample) + ".sp");
    if (!fs::exists(record)) continue;  // no job of it printed to the end
    SCOPED_TRACE(kSamples[sample]);
    __TASK_PARAM_TO_PRINT stored;
    ASSERT_EQ(cfgfile::ReadJobFile(record, stored), 1);
    fs::remove(passLog);
    ASSERT_TRUE(testsupport::PrintAlone(folder_->Path(), stored));
    const std::vector<PassDigest> alone = Digests(passLog);
    ASSERT_FALSE(alone.empty());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].state != TASK_DONE || runs[i].sample != sample) continue;
      SCOPED_TRACE(::testing::Message() << "job " << i + 1 << " (" << runs[i].scenario->name << ")");
      ASSERT_EQ(runs[i].passes.size(), alone.size());
      for (std::size_t k = 0; k < alone.size(); ++k)
        EXPECT_TRUE(runs[i].passes[k] == alone[k]) << "pass " << k + 1;
    }
  }
}

}  // namespace soak
}  // namespace
