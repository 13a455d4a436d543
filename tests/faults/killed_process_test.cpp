// A process killed with SIGKILL in the middle of its downloads: whatever it left, no file under a
// final name is shorter than (or different from) what the server sent. Only temporary files may be
// partial, and the next download command on the folder removes them, while two live processes on one
// folder leave each other's temporary files alone.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>

#include "fault_fixture.h"
#include "video_content.h"

extern char** environ;

namespace kestrano::faults {
namespace {

constexpr int kRows = 12;
constexpr int kSize = 200000;  // ~200 ms per file at 1 KiB a millisecond

class KilledProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch_folder();
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    if (server) server->stop();
    fs::remove_all(root);
  }
  pid_t spawn(const fs::path& folder, int rows = kRows, int size = kSize, const std::string& prefix = "k") {
    std::vector<std::string> args = {KESTRANO_FAULTS_DRIVER, server->origin(), folder.string(), std::to_string(rows),
                                     std::to_string(size), prefix};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
  }
  int final_files(const fs::path& folder) {
    int n = 0;
    for (const auto& e : tree(folder)) n += !is_temporary_name(e);
    return n;
  }
  std::vector<std::string> temporary_files(const fs::path& folder, const std::string& prefix = "") {
    std::vector<std::string> names;
    for (const auto& e : tree(folder)) {
      if (is_temporary_name(e) && e.starts_with(prefix)) names.push_back(e);
    }
    return names;
  }
  static int exit_code(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // Waits, with a bound, for `done`; polls because the condition is in another process.
  static bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::unique_ptr<standin::StandinServer> server;
  fs::path root;
};

TEST_F(KilledProcess, NoFileUnderAFinalNameIsIncomplete) {
  std::map<std::string, std::string> expected;
  for (int k = 0; k < kRows; ++k) expected["k" + std::to_string(k) + ".mp4"] = standin::video_bytes("k" + std::to_string(k), 0, kSize);

  // Killed at different moments: as the first transfers start, once some files are complete, and
  // while the second wave (six at once) runs.
  const int kill_after_files[] = {0, 1, 3, 6, 7};
  int partial_seen = 0, complete_seen = 0;
  for (int round = 0; round < static_cast<int>(std::size(kill_after_files)); ++round) {
    // A fresh stand-in each round, so the once-cut videos are cut again.
    if (server) server->stop();
    server = std::make_unique<standin::StandinServer>();
    ASSERT_TRUE(server->start());
    const fs::path folder = root / ("round" + std::to_string(round));
    const pid_t pid = spawn(folder);
    ASSERT_GT(pid, 0);
    const int wanted = kill_after_files[round];
    const bool reached = poll_until(
        [&] { return server->active_transfers() > 0 && final_files(folder) >= wanted; }, 20s);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(reached) << "round " << round;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << " ended by itself";

    for (const auto& entry : tree(folder)) {
      const std::string name = fs::path(entry).filename().string();
      const std::string content = read_all(folder / entry);
      if (is_temporary_name(name)) {
        ++partial_seen;
        continue;
      }
      ++complete_seen;
      ASSERT_TRUE(expected.count(name)) << name;
      EXPECT_EQ(content.size(), expected[name].size()) << "round " << round << ": " << name;
      EXPECT_TRUE(content == expected[name]) << "round " << round << ": " << name;
    }
  }
  // The kills really fell in the middle of transfers, and after some had finished.
  EXPECT_GT(partial_seen, 0);
  EXPECT_GT(complete_seen, 0);
}

TEST_F(KilledProcess, TheNextDownloadCommandRemovesTheTemporaryFilesItLeft) {
  server = std::make_unique<standin::StandinServer>();
  ASSERT_TRUE(server->start());
  // Names that only look like ours, and one of ours one folder down: none of them is touched.
  const std::vector<std::string> lookalikes = {
      "x.mp4.~zzz.part",         "notes.part",          "k1.mp4.~ABCDEF1.part", "k1.mp4.~abcdef12.part",
      "k1.mp4.~abcdef.part",     "k1.mp4~abcdef1.part", "k1.mp4.~abcdef1.part.bak", "k1.avi.~abcdef1.part",
      "sub/k1.mp4.~abcdef1.part"};

  // Each command sweeps: "下载选中视频" after the first killed run, "下载全部视频" after the second.
  for (const bool all : {false, true}) {
    const fs::path folder = root / (all ? "all" : "selected");
    const pid_t pid = spawn(folder);
    ASSERT_GT(pid, 0);
    const bool reached = poll_until([&] { return temporary_files(folder).size() >= 2; }, 20s);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(exit_code(pid), -1);
    ASSERT_TRUE(reached);
    const std::vector<std::string> left = temporary_files(folder);
    ASSERT_FALSE(left.empty());
    for (const auto& name : lookalikes) {
      fs::create_directories((folder / name).parent_path());
      std::ofstream(folder / name, std::ios::binary) << "not ours: " << name;
    }

    MemoryWindow window;
    ThreadPool pool;
    {
      DownloadJobs jobs(window, pool, gbk_from_utf8((root / "default").string()));
      window.set_control_text(Control::output_folder, gbk_from_utf8(folder.string()));
      const std::string url = server->origin() + "/video/size5000/n0.mp4";
      window.append_filled_row({Text(), "n0"_t, "2024", "10", base64_encode(to_bytes(url))}, false);
      if (all) {
        jobs.download_all();
      } else {
        window.select(0);
        jobs.download_selected();
        ASSERT_TRUE(window.wait_until([](MemoryWindow& w) { return w.cell(0, col_status) == status_succeeded(); }, 20s));
      }
    }
    pool.stop(0, 5000);
    EXPECT_EQ(window.cell(0, col_status), status_succeeded());
    for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << (all ? "all: " : "selected: ") << name;
    for (const auto& name : lookalikes) EXPECT_EQ(read_all(folder / name), "not ours: " + name) << name;
    EXPECT_EQ(read_all(folder / "n0.mp4"), standin::video_bytes("n0", 0, 5000));
  }
}

TEST_F(KilledProcess, TwoLiveRunsOnOneFolderKeepEachOthersTemporaryFiles) {
  server = std::make_unique<standin::StandinServer>();
  ASSERT_TRUE(server->start());
  const fs::path folder = root / "shared";
  // The first run's slow files (3 s each at least) are under way when the second run starts on the
  // folder, sweeps it, downloads its own and ends. Its rows 2 and 5 are cut once and then come at full
  // speed, so only the other four are sure to be still running.
  constexpr int kSlowSize = 3000000;
  const pid_t slow = spawn(folder, 6, kSlowSize, "a");
  ASSERT_GT(slow, 0);
  auto slow_ones = [&] {
    std::vector<std::string> names;
    for (const auto& name : temporary_files(folder, "a")) {
      if (!name.starts_with("a2.") && !name.starts_with("a5.")) names.push_back(name);
    }
    return names;
  };
  const bool all_running = poll_until([&] { return slow_ones().size() == 4; }, 20s);
  if (!all_running) ::kill(slow, SIGKILL);
  ASSERT_TRUE(all_running);
  const std::vector<std::string> held = slow_ones();

  const pid_t quick = spawn(folder, 3, 2000, "b");
  ASSERT_GT(quick, 0);
  EXPECT_EQ(exit_code(quick), 0) << "the second run lost a download";
  // Still there after the whole second run: its sweep saw them and left them.
  for (const auto& name : held) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(exit_code(slow), 0) << "the first run lost a download";

  for (int k = 0; k < 6; ++k) {
    const std::string name = "a" + std::to_string(k);
    EXPECT_EQ(read_all(folder / (name + ".mp4")), standin::video_bytes(name, 0, kSlowSize)) << name;
  }
  for (int k = 0; k < 3; ++k) {
    const std::string name = "b" + std::to_string(k);
    EXPECT_EQ(read_all(folder / (name + ".mp4")), standin::video_bytes(name, 0, 2000)) << name;
  }
  EXPECT_TRUE(temporary_files(folder).empty());
}

}  // namespace
}  // namespace kestrano::faults
