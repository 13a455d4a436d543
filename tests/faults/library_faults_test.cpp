// The folder's library when it cannot do its part: read-only, damaged, held locked by another process,
// on a full disk. The videos that fit still download, whole, and the program says on stderr what
// happened to the library. A second program (library_driver) downloads through the window's routine;
// read-only mounts and small file systems are made in a private mount namespace (`unshare -m`), since
// the suite runs as root, where permissions stop nothing.
#include <random>

#include "fault_fixture.h"
#include "library/video_library.h"
#include "support/child_process.h"
#include "video_content.h"

namespace kestrano::faults {
namespace {

using kestrano::testing::ChildProcess;

constexpr const char* kAuthor = "Kq3vT8nWx2LcZp5RbY7hGd";
constexpr int kSize = 300000;

struct Outcome {
  std::vector<std::string> lines;  // one per video: "ok\tname\tsize\trecorded" or "fail\treason"
  std::string err;
  int exit_code = -1;
};

class LibraryFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch_folder();
    fs::remove_all(root);
    fs::create_directories(out);
    ASSERT_TRUE(server.start());
  }
  void TearDown() override {
    server.stop();
    fs::remove_all(root);
  }

  // The driver's arguments to download videos `ids` (titles equal to the ids) into `folder`.
  std::vector<std::string> download_args(const fs::path& folder, const std::vector<std::string>& ids,
                                         int busy_ms = 5000) {
    std::vector<std::string> args = {KESTRANO_LIBRARY_DRIVER, "download", folder.string(), server.origin(), kAuthor,
                                     std::to_string(busy_ms), "size" + std::to_string(kSize)};
    for (const auto& id : ids) args.insert(args.end(), {id, id, "2021-03-01 08:00:00"});
    return args;
  }
  static Outcome run(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    EXPECT_TRUE(child.started());
    const auto ended = child.finish();
    Outcome o;
    o.err = ended.err;
    o.exit_code = ended.exit_code;
    std::size_t from = 0;
    while (from < ended.out.size()) {
      const auto end = ended.out.find('\n', from);
      o.lines.push_back(ended.out.substr(from, end - from));
      from = end == std::string::npos ? ended.out.size() : end + 1;
    }
    return o;
  }
  // `script` in a shell of a private mount namespace; $1, $2, ... are `args`.
  static Outcome in_namespace(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  std::optional<LibraryRecord> record_of(const std::string& id) {
    LibraryStatus status;
    auto library = VideoLibrary::open(out, false, status);
    return library ? library->find({kAuthor, id}, status) : std::nullopt;
  }
  void expect_whole(const fs::path& folder, const std::string& id) {
    EXPECT_EQ(read_all(folder / (id + ".mp4")), standin::video_bytes(id, 0, kSize)) << id;
  }
  std::vector<std::string> aside_files() {
    std::vector<std::string> found;
    for (const auto& e : tree(out)) {
      if (e.find(".corrupt-") != std::string::npos) found.push_back(e);
    }
    return found;
  }

  standin::StandinServer server;
  fs::path root;
  fs::path out = scratch_folder() / "out";
};

}  // namespace

TEST_F(LibraryFaults, AReadOnlyLibraryCostsNoVideoAndIsNeitherWrittenNorMovedAside) {
  Outcome first = run(download_args(out, {"a"}));
  ASSERT_EQ(first.lines, std::vector<std::string>{"ok\ta.mp4\t300000\t1"}) << first.err;
  const fs::path library = VideoLibrary::path_in(out);
  const std::string before = read_all(library);

  const Outcome o = in_namespace(
      R"(mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@")",
      [&] {
        std::vector<std::string> a = {library.string()};
        for (auto& x : download_args(out, {"b", "c"})) a.push_back(x);
        return a;
      }());
  EXPECT_EQ(o.lines, (std::vector<std::string>{"ok\tb.mp4\t300000\t0", "ok\tc.mp4\t300000\t0"})) << o.err;
  expect_whole(out, "b");
  expect_whole(out, "c");
  EXPECT_NE(o.err.find("readonly"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("not recorded"), std::string::npos) << o.err;
  EXPECT_EQ(read_all(library), before);
  EXPECT_TRUE(aside_files().empty());
  EXPECT_TRUE(record_of("a"));
  EXPECT_FALSE(record_of("b"));
}

TEST_F(LibraryFaults, AReadOnlyFolderFailsEveryVideoWithItsReason) {
  const Outcome o = in_namespace(R"(mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && shift && exec "$@")",
                                 [&] {
                                   std::vector<std::string> a = {out.string()};
                                   for (auto& x : download_args(out, {"a", "b"})) a.push_back(x);
                                   return a;
                                 }());
  EXPECT_EQ(o.lines, (std::vector<std::string>{"fail\t文件夹无法写入", "fail\t文件夹无法写入"})) << o.err;
  EXPECT_EQ(tree(out), std::vector<std::string>{});
}

// Random bytes where the library should be: moved aside whole (never deleted), said on stderr, and a
// fresh library records the downloads.
TEST_F(LibraryFaults, ADamagedLibraryIsMovedAsideAndTheDownloadsAreRecordedAfresh) {
  std::string junk(20000, '\0');
  std::mt19937 random(7);
  for (char& c : junk) c = static_cast<char>(random());
  {
    std::ofstream f(VideoLibrary::path_in(out), std::ios::binary);
    f << junk;
  }
  const Outcome o = run(download_args(out, {"a", "b"}));
  EXPECT_EQ(o.lines, (std::vector<std::string>{"ok\ta.mp4\t300000\t1", "ok\tb.mp4\t300000\t1"})) << o.err;
  expect_whole(out, "a");
  expect_whole(out, "b");
  EXPECT_NE(o.err.find("moved aside"), std::string::npos) << o.err;
  const auto aside = aside_files();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(read_all(out / aside[0]) == junk) << "the damaged file was not kept whole";
  EXPECT_TRUE(record_of("a"));
  EXPECT_TRUE(record_of("b"));
}

// Another process holds a write transaction for longer than the busy time-out: the downloads finish,
// their records are skipped with a word on stderr, nothing is moved aside, and once the lock is gone
// the library takes records again.
TEST_F(LibraryFaults, ALibraryLockedByAnotherProcessCostsNoVideo) {
  ASSERT_EQ(run(download_args(out, {"a"})).lines, std::vector<std::string>{"ok\ta.mp4\t300000\t1"});
  ChildProcess holder({KESTRANO_LIBRARY_DRIVER, "hold", out.string()});
  ASSERT_EQ(holder.read_line(), "held");

  const Outcome o = run(download_args(out, {"b", "c"}, 200));
  EXPECT_EQ(o.lines, (std::vector<std::string>{"ok\tb.mp4\t300000\t0", "ok\tc.mp4\t300000\t0"})) << o.err;
  expect_whole(out, "b");
  expect_whole(out, "c");
  EXPECT_NE(o.err.find("locked"), std::string::npos) << o.err;
  EXPECT_TRUE(aside_files().empty());

  EXPECT_EQ(holder.finish().exit_code, 0);
  EXPECT_EQ(run(download_args(out, {"d"}, 200)).lines, std::vector<std::string>{"ok\td.mp4\t300000\t1"});
  EXPECT_TRUE(record_of("a"));
  EXPECT_FALSE(record_of("b"));
  EXPECT_TRUE(record_of("d"));
}

// A small file system fills up: the videos that fit are whole (and recorded), the others fail with
// "磁盘已满" and leave nothing. Then a disk with room for the video but not for the library: the video
// stays and stderr says why it is not recorded. What the namespace held is copied out before it ends.
TEST_F(LibraryFaults, AFullFolderKeepsTheVideosThatFit) {
  const fs::path copy = root / "copy";
  fs::create_directories(copy);
  const std::string script =
      R"(mount -t tmpfs -o size=1m tmpfs "$1" && head -c "$2" /dev/zero > "$1/filler" && dir="$1" && to="$3" && )"
      R"(shift 3 && "$@"; status=$?; cp -a "$dir/." "$to/"; exit $status)";
  auto args = [&](const std::string& filler, const std::vector<std::string>& ids) {
    std::vector<std::string> a = {out.string(), filler, copy.string()};
    for (auto& x : download_args(out, ids)) a.push_back(x);
    return a;
  };

  const Outcome full = in_namespace(script, args("0", {"a", "b", "c", "d", "e"}));
  ASSERT_EQ(full.lines.size(), 5u) << full.err;
  int fitted = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string id(1, static_cast<char>('a' + i));
    if (full.lines[i].rfind("ok\t", 0) == 0) {
      ++fitted;
      EXPECT_EQ(full.lines[i], "ok\t" + id + ".mp4\t300000\t1");
      expect_whole(copy, id);
    } else {
      EXPECT_EQ(full.lines[i], "fail\t磁盘已满");
      EXPECT_FALSE(fs::exists(copy / (id + ".mp4")));
    }
  }
  EXPECT_EQ(fitted, 3);
  for (const auto& e : tree(copy)) EXPECT_FALSE(is_temporary_name(e)) << e;

  // 256 pages of 4 KiB, 74 of them for the video: no page is left for the library.
  fs::remove_all(copy);
  fs::create_directories(copy);
  const Outcome no_room = in_namespace(script, args(std::to_string((256 - 74) * 4096), {"a"}));
  EXPECT_EQ(no_room.lines, std::vector<std::string>{"ok\ta.mp4\t300000\t0"}) << no_room.err;
  expect_whole(copy, "a");
  EXPECT_NE(no_room.err.find("not recorded"), std::string::npos) << no_room.err;
  EXPECT_NE(no_room.err.find("full"), std::string::npos) << no_room.err;
}

}  // namespace kestrano::faults
