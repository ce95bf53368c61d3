// corvane_job in each of its scenarios, run as the program it is: the status trace and the posted
// errors it prints, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct JobRun {
  std::string output;
  int exitCode = -1;
  std::vector<std::string> trace;  // "2", "6", ..., "error 10008" in the order printed
};

JobRun RunCorvaneJob(const std::string& args) {
  JobRun r;
  const std::string command = std::string(CORVANE_JOB_PROGRAM) + " --sim " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) r.output += buffer;
  const int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The statuses from the job's first 2 on (start-up's 0, 8 and 1 come before it).
  std::istringstream lines(r.output);
  std::string line;
  bool started = false;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find("] ");
    if (at == std::string::npos) continue;
    const std::string text = line.substr(at + 2);
    if (text == "status 2") started = true;
    if (!started) continue;
    if (text.rfind("status ", 0) == 0) r.trace.push_back(text.substr(7));
    if (text.rfind("error ", 0) == 0) r.trace.push_back(text);
  }
  return r;
}

TEST(CorvaneJob, EachScenarioPrintsItsStatusTrace) {
  struct Scenario {
    const char* args;
    std::vector<std::string> trace;
    std::vector<std::string> shows = {};  // texts the output holds besides the trace
  };
  const std::vector<Scenario> scenarios = {
      {"", {"2", "6", "7", "1"}},
      {"--copies 3", {"2", "22", "2", "22", "2", "6", "7", "1"}},
      {"--cancel-at-pass 3", {"2", "5", "1"}},
      {"--write-fault", {"2", "error 10008", "4", "1", "2", "6", "7", "1"}},
      {"--head-status",
       {"2", "6", "1"},
       {"pattern HeadStatus_EPSON_DX5_R80016u_2g_4c.prn, print type 1, pass mode 1", "pass 1 of ",
        "carriage at raster 0"}},
  };
  std::vector<std::future<JobRun>> runs;
  for (const Scenario& s : scenarios)
    runs.push_back(std::async(std::launch::async, RunCorvaneJob, std::string(s.args)));
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const JobRun r = runs[i].get();
    SCOPED_TRACE(std::string("corvane_job --sim ") + scenarios[i].args + "\n" + r.output);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.trace, scenarios[i].trace);
    for (const std::string& text : scenarios[i].shows)
      EXPECT_NE(r.output.find(text), std::string::npos) << text;
  }
}

// A rotary job (type 17, rotated copy): the board in turn-around mode 0, its layer started and sent
// in blocks, every block made sent, the job complete and the printer ready.
TEST(CorvaneJob, ARotaryJobShowsItsLayerAndEndsReady) {
  const JobRun r = RunCorvaneJob("--rotary");
  SCOPED_TRACE(r.output);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.trace, (std::vector<std::string>{"2", "6", "7", "1"}));
  EXPECT_NE(r.output.find("] layer 1 started"), std::string::npos);
  EXPECT_NE(r.output.find("] layer 1: "), std::string::npos);
  int made = 0, sent = 0, layers = 0;
  const std::size_t at = r.output.find("rotary job: turn-around mode 0, ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.output.c_str() + at,
                        "rotary job: turn-around mode 0, %d blocks made, %d sent, %d layers printed", &made, &sent,
                        &layers),
            3);
  EXPECT_GT(made, 0);
  EXPECT_EQ(sent, made);
  EXPECT_EQ(layers, 1);
}

TEST(CorvaneJob, RefusesAPrintTypeWithoutAFile) {
  EXPECT_EQ(RunCorvaneJob("--print-type 4").exitCode, 2);
  EXPECT_EQ(RunCorvaneJob("--copies 0").exitCode, 2);
}

}  // namespace
