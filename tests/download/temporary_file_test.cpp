// Temporary files and the sweep: only our exact names, only files no one holds. The held-by-another-
// process and killed-process cases are in tests/faults/killed_process_test.cpp.
#include "download/temporary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/temp_folder.h"

using namespace kestrano;
namespace fs = std::filesystem;
using kestrano::testing::read_file;

namespace {

// Binary mode stores the text byte for byte, so read_file can compare it exactly.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// True only while the path still names the very file the descriptor has open, with the same device
// and inode. lstat does not follow a link at the path, so a sweep that removed the file, or
// anything put in its place, makes the check false.
bool names_its_file(const TemporaryFile& file) {
  struct stat opened{}, named{};
  return ::fstat(file.descriptor(), &opened) == 0 && ::lstat(file.path().c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

TEST(TemporaryFileName, OnlyTheExactPatternMatches) {
  // Accepted names have a non-empty base, ".mp4.~", exactly seven lowercase hex digits and
  // ".part", with nothing after. Upper case, six or eight digits, other extensions and missing
  // dots are all rejected.
  const std::pair<const char*, bool> cases[] = {
      {"a.mp4.~0123abc.part", true},
      {"标题测试 (2).mp4.~fffffff.part", true},
      {"x.mp4.~zzz.part", false},
      {"notes.part", false},
      {".mp4.~0123abc.part", false},
      {"a.mp4.~0123ABC.part", false},
      {"a.mp4.~0123abcd.part", false},
      {"a.mp4.~0123ab.part", false},
      {"a.mp4.~0123abg.part", false},
      {"a.mp4~0123abc.part", false},
      {"a.mp4.0123abc.part", false},
      {"a.avi.~0123abc.part", false},
      {"a.mp4.~0123abc.part.bak", false},
      {"a.mp4.~0123abc.parts", false},
      {"a.mp4", false},
  };
  for (const auto& [name, matches] : cases) EXPECT_EQ(is_temporary_file_name(name), matches) << name;
  for (int i = 0; i < 200; ++i) {
    // Every generated name fits the pattern and stays in the target's folder.
    const fs::path p = temporary_path_for(fs::path("/d") / "视频.mp4");
    ASSERT_TRUE(is_temporary_file_name(p.filename().native())) << p;
    ASSERT_EQ(p.parent_path(), "/d");
  }
}

TEST(TemporaryFile, TheSweepRemovesOnlyUnheldFilesOfOurs) {
  kestrano::testing::TempFolder temp{"kestrano-temporary"};
  const fs::path folder = temp.path();
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / "d.mp4.~0000001.part");  // a folder, not a file
  write(folder / "left.mp4.~0123abc.part", "abandoned");
  write(folder / "x.mp4.~zzz.part", "x");
  write(folder / "notes.part", "notes");
  write(folder / "sub" / "deep.mp4.~0123abc.part", "one folder down");
  write(folder / "elsewhere.mp4", "a link's target");
  fs::create_symlink(folder / "elsewhere.mp4", folder / "link.mp4.~0123abc.part");

  TemporaryFile held(folder / "held.mp4");
  ASSERT_TRUE(held.is_open()) << held.error().message();
  ASSERT_EQ(std::fputs("in progress", held.stream()), 1);
  // The content is flushed so it can be read back through the path while the file is still held.
  ASSERT_EQ(std::fflush(held.stream()), 0);

  // Only one file goes. The sweep leaves names off the pattern, a file one folder down, a link and
  // a folder that match the pattern, and the held file.
  EXPECT_EQ(remove_abandoned_temporary_files(folder), 1);
  EXPECT_FALSE(fs::exists(folder / "left.mp4.~0123abc.part"));
  EXPECT_TRUE(names_its_file(held));
  EXPECT_EQ(read_file(held.path()), "in progress");
  EXPECT_EQ(read_file(folder / "x.mp4.~zzz.part"), "x");
  EXPECT_EQ(read_file(folder / "notes.part"), "notes");
  EXPECT_EQ(read_file(folder / "sub" / "deep.mp4.~0123abc.part"), "one folder down");
  EXPECT_TRUE(fs::is_symlink(folder / "link.mp4.~0123abc.part"));
  EXPECT_EQ(read_file(folder / "elsewhere.mp4"), "a link's target");
  EXPECT_TRUE(fs::is_directory(folder / "d.mp4.~0000001.part"));

  // Renamed while held, then let go: the final name stays and no temporary name is left.
  const fs::path held_path = held.path();
  // rename_to gives a false value on success. After release the old temporary name is gone, and
  // the content sits under the final name.
  ASSERT_FALSE(held.rename_to(folder / "held.mp4"));
  held.release();
  EXPECT_FALSE(fs::exists(held_path));
  EXPECT_EQ(read_file(folder / "held.mp4"), "in progress");

  // One dropped before its rename removes itself.
  fs::path dropped;
  {
    TemporaryFile file(folder / "dropped.mp4");
    ASSERT_TRUE(file.is_open());
    dropped = file.path();
    EXPECT_TRUE(fs::exists(dropped));
  }
  EXPECT_FALSE(fs::exists(dropped));
  // The dropped file was removed by its destructor, so a sweep finds nothing left.
  EXPECT_EQ(remove_abandoned_temporary_files(folder), 0);
}

TEST(TemporaryFile, ASweepRacingCreationsNeverTakesAFileInUse) {
  // Creators and a sweep on one folder as fast as they go: every file a creator got is still its
  // own while it holds it, and nothing is left at the end.
  kestrano::testing::TempFolder temp{"kestrano-temporary"};
  const fs::path folder = temp.path();
  fs::create_directories(folder);
  // The main thread keeps sweeping until both creators have counted themselves out.
  std::atomic<int> creators_left{2};
  std::atomic<int> lost{0}, failed{0};
  auto create_many = [&] {
    for (int i = 0; i < 3000; ++i) {
      TemporaryFile file(folder / "v.mp4");
      if (!file.is_open()) {
        ++failed;
        continue;
      }
      // A false check here would mean the sweep took a file that a creator still held.
      if (!names_its_file(file)) ++lost;
    }
    --creators_left;
  };
  std::thread a(create_many), b(create_many);
  int sweeps = 0;
  while (creators_left > 0) {
    remove_abandoned_temporary_files(folder);
    ++sweeps;
  }
  a.join();
  b.join();
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(failed, 0);
  // More than one sweep shows that sweeps ran while files were being created.
  EXPECT_GT(sweeps, 1);
  remove_abandoned_temporary_files(folder);
  // Each created file is gone once its object ends, so after one last sweep the folder is empty.
  EXPECT_TRUE(temp.entries().empty());
}
