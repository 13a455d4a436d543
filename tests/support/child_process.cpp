/*
 * Starts a program through posix_spawnp with its standard input, output and error attached to
 * pipes, and keeps the parent's end of each pipe. read_line serves lines out of out_buffer_ and
 * refills the buffer from the output pipe. finish closes the input, takes over whatever read_line
 * left buffered, drains both output pipes with poll and reaps the child for its exit code. The
 * destructor kills and reaps a child that finish has not already reaped, then closes any
 * descriptors still open.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrano::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2], out[2], err[2];
  // If any pipe cannot be made, the constructor returns with pid_ still -1, so started() reports
  // false. O_CLOEXEC keeps the parent's ends from reaching the child; only the dup2 copies on 0, 1
  // and 2 survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // posix_spawnp takes non-const char*, so the strings are copied and their data() pointers stay
  // valid in copy until the spawn returns.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  // The parent then closes its copies of the child's pipe ends, so reads on out_ and err_ see end
  // of file once the child exits instead of waiting on the parent's own write ends.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string ChildProcess::read_line() {
  for (;;) {
    const auto newline = out_buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = out_buffer_.substr(0, newline);
      out_buffer_.erase(0, newline + 1);
      return line;
    }
    char chunk[4096];
    // A result of 0 or less covers both end of file and a read error, and so does a constructor
    // that never opened out_. The partial line left in the buffer is then returned, and a second
    // call returns empty.
    const ssize_t n = out_ >= 0 ? ::read(out_, chunk, sizeof chunk) : 0;
    if (n <= 0) {
      std::string rest;
      rest.swap(out_buffer_);
      return rest;
    }
    out_buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::close_stdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

ChildProcess::Ended ChildProcess::finish() {
  Ended ended;
  close_stdin();
  ended.out.swap(out_buffer_);
  // A stream counts as ended when its read returns 0 or less. A hang-up with no data left reads 0,
  // so checking POLLHUP and POLLERR as well as POLLIN lets the loop end.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n <= 0) {
        fds[i].fd = -1;
        --open_streams;
      } else {
        (i == 0 ? ended.out : ended.err).append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  // exit_code stays -1 for a child ended by a signal. pid_ is reset so the destructor neither
  // kills nor waits on a pid already reaped.
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
  pid_ = -1;
  return ended;
}

}  // namespace kestrano::testing
