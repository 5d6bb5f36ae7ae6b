#include "maker/live/drives/run_command.h"

#include <map>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace ztq::maker::live {

#ifdef _WIN32

// The Windows build answers from the maker's own libraries: nothing to run.
CommandRun RunCommand(const std::vector<std::string>&, std::chrono::milliseconds, size_t) { return {}; }

#else

CommandRun RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit, size_t maxBytes) {
  CommandRun run;
  if (argv.empty()) return run;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  int failed = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (failed != 0) {
    close(pipeEnds[0]);
    return run;
  }
  run.started = true;
  auto deadline = std::chrono::steady_clock::now() + limit;
  char chunk[8192];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    pollfd wait{pipeEnds[0], POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size_t room = maxBytes > run.out.size() ? maxBytes - run.out.size() : 0;
    run.out.append(chunk, std::min(room, static_cast<size_t>(got)));
  }
  close(pipeEnds[0]);
  if (run.timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

#endif

namespace {
std::mutex keptLock;
std::map<std::vector<std::string>, std::pair<std::chrono::steady_clock::time_point, CommandRun>>& KeptRuns() {
  static auto* kept = new std::map<std::vector<std::string>, std::pair<std::chrono::steady_clock::time_point, CommandRun>>();
  return *kept;
}
}  // namespace

CommandRun RunKept(const std::vector<std::string>& argv, std::chrono::milliseconds limit, size_t maxBytes,
                   std::chrono::seconds period) {
  std::lock_guard<std::mutex> guard(keptLock);
  auto now = std::chrono::steady_clock::now();
  auto it = KeptRuns().find(argv);
  if (it != KeptRuns().end() && now - it->second.first < period) return it->second.second;
  CommandRun run = RunCommand(argv, limit, maxBytes);
  KeptRuns()[argv] = {now, run};
  return run;
}

void ForgetKeptRuns() {
  std::lock_guard<std::mutex> guard(keptLock);
  KeptRuns().clear();
}

}  // namespace ztq::maker::live
