#pragma once
// The real kestrano-cli binary run as its user runs it: arguments, environment, stdout and stderr
// each captured into a file, the exit status.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrano::testing {

struct CliResult {
  int status = -1;  // the exit status; 128 + n when ended by signal n; -1 when it did not end in time
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts kestrano-cli with `args` and the test's environment plus `env` (an empty value unsets the
  // variable). Output goes to files in `scratch`.
  CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::filesystem::path& scratch);
  ~CliProcess();  // kills a process that still runs
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void signal(int number);
  // Waits for the end (at most `limit`), then reads the output.
  CliResult finish(std::chrono::seconds limit = std::chrono::seconds(120));
  // What the process has written to stderr so far.
  std::string err_so_far() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path out_, err_;
};

// Runs to the end.
CliResult run_cli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  const std::filesystem::path& scratch);

// The share link the app copies for an author with this id.
std::string share_link(const std::string& author_id);

}  // namespace kestrano::testing
