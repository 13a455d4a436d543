#pragma once
// A program the test starts with its standard streams as pipes: for the tests where a second process
// must share a folder (or a library) with this one.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrano::testing {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Kills a child that is still running, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // One line of its standard output, without the newline; empty at the end of the output.
  std::string read_line();
  void close_stdin();

  struct Ended {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out, err;
  };
  // Closes its input, reads both outputs to the end and waits for it.
  Ended finish();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_buffer_;
};

}  // namespace kestrano::testing
