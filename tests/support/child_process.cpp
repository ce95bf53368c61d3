#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

pid_t SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& output) {
  // Everything the child needs is made before the fork: after it, the child only calls what is safe
  // in a copy of a process with threads.
  std::string path = program.string();
  std::vector<std::string> copies = args;
  std::vector<char*> argv{path.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = output.empty() ? std::string("/dev/null") : output.string();
  const int flags = output.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_APPEND;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test killed from outside
    const int fd = ::open(out.c_str(), flags, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& output) {
  const pid_t pid = SpawnProgram(program, args, output);
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillProgram(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace testsupport
