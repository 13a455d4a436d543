/*
 * Starts the command-line program under test with posix_spawn and captures its output in files:
 * stdin reads /dev/null, and stdout and stderr go to two fresh files in the scratch folder.
 * Because the output goes to files, a test can read stderr while the process still runs. The
 * constructor builds the argument list and an environment from the test's own variables plus
 * overrides. finish polls waitpid until the exit or a deadline, then reads both files. The
 * destructor kills and reaps a process that finish did not see end.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/temp_folder.h"

extern char** environ;

namespace kestrano::testing {

CliProcess::CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  // With the pid, the counter makes every process started by this test binary get its own pair of
  // file names, so earlier output is never overwritten.
  static int serial = 0;
  const std::string stem = "cli-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  out_ = scratch / (stem + ".out");
  err_ = scratch / (stem + ".err");

  // argv[0] is both the program's name for the child and the path given to posix_spawn, which does
  // no PATH search, so it must be a usable path.
  std::vector<std::string> argv_text{KESTRANO_CLI_PROGRAM};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argv_text's strings, which must stay alive and unchanged until
  // posix_spawn has run.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> merged;
  // Entries without '=' are dropped; the map keeps one value per name and hands them back sorted.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    // An empty value removes the variable, so this helper cannot set a variable to the empty
    // string.
    if (value.empty()) merged.erase(name);
    else merged[name] = value;
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : merged) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // On failure pid_ stays -1, so signal and the destructor do nothing and finish returns status -1
  // with whatever the files hold.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void CliProcess::signal(int number) {
  if (pid_ > 0) ::kill(pid_, number);
}

std::string CliProcess::err_so_far() const { return read_file(err_); }

CliResult CliProcess::finish(std::chrono::seconds limit) {
  CliResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    // WNOHANG returns at once while the child runs, so this loop polls every 5 ms until it ends or
    // the deadline passes.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Termination by signal n maps to 128 + n, for example SIGKILL (9) gives 137.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      break;
    }
    // On timeout the status stays -1 and pid_ is kept, so the destructor later kills and reaps the
    // process.
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.out = read_file(out_);
  result.err = read_file(err_);
  return result;
}

CliResult run_cli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  const std::filesystem::path& scratch) {
  CliProcess process(args, env, scratch);
  return process.finish();
}

// author_id goes into the link verbatim, without percent-encoding, so the tests' shape strings
// must hold only characters that are fine there.
std::string share_link(const std::string& author_id) {
  return "https://quanmin.baidu.com/feedvideoui/api?pd=author_share_mvideo&ucenter=ext%3D%257B%2522metiaId%2522%253A%"
         "25221642318903520147%2522%252C%2522authorType%2522%253A%2522media%2522%252C%2522authorId%2522%253A%2522" +
         author_id + "%2522%257D";
}

}  // namespace kestrano::testing
