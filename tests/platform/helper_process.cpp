/*
 * Runs a child program behind two pipes: commands go to its standard input as lines, and answers
 * come back from its standard output. Bytes read beyond one answer stay in pending_ for the next,
 * so Answer and AnswerReady look there before they turn to the pipe. A positive pid_ means the
 * child has not been reaped yet.
 */
#include "tests/platform/helper_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ztq::test {

HelperProcess::HelperProcess(const std::string& program, const Account* account) {
  signal(SIGPIPE, SIG_IGN);  // a helper that died must not take the test with it
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other programs started later; the copies dup2 makes on 0
  // and 1 lose the flag and survive execl.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The user id changes last, because giving up root also gives up the right to set groups.
    if (account != nullptr &&
        (setgroups(account->groups.size(), account->groups.data()) != 0 || setgid(account->gid) != 0 ||
         setuid(account->uid) != 0))
      _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the child's ends closed here, read reports end of file once the child is gone.
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
}

HelperProcess::~HelperProcess() {
  if (pid_ > 0) {
    try {
      Send("quit");
    } catch (const std::exception&) {
    }
    close(toChild_);
    int status;
    if (!AnswerReady(2000)) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  } else if (toChild_ >= 0) {
    close(toChild_);
  }
  close(fromChild_);
}

void HelperProcess::Send(const std::string& command) {
  std::string line = command + "\n";
  if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("helper gone");
}

bool HelperProcess::AnswerReady(int milliseconds) {
  if (pending_.find('\n') != std::string::npos) return true;
  pollfd entry{fromChild_, POLLIN, 0};
  // A hang-up also makes poll return a positive count, so a child that exits counts as ready.
  return poll(&entry, 1, milliseconds) > 0;
}

std::string HelperProcess::Answer() {
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[256];
    ssize_t got = read(fromChild_, buffer, sizeof buffer);
    if (got <= 0) return "<gone>";
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

std::string HelperProcess::Ask(const std::string& command) {
  Send(command);
  return Answer();
}

void HelperProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  // Stops the destructor from signalling or waiting for a pid that may since belong to another
  // process.
  pid_ = -1;
}

}  // namespace ztq::test
