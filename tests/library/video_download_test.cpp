// The routine that downloads one video, against the stand-in: names that belong to videos across
// runs and processes, files from before the library, file times, and the reason of every failure.
#include "download/video_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>

#include "http/standin_fixture.h"
#include "library/sqlite_handle.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "text/codepage.h"
#include "video_content.h"

using namespace kestrano;
namespace fs = std::filesystem;
namespace kt = kestrano::testing;

namespace {

constexpr const char* kAuthor = "Kq3vT8nWx2LcZp5RbY7hGd";

class VideoDownload : public test::StandinTest {
 protected:
  void SetUp() override {
    test::StandinTest::SetUp();
    fs::create_directories(out.path());
  }
  // A video of the stand-in: its bytes are those of `id`, whatever the title.
  VideoToDownload video(const std::string& id, const std::string& title_utf8, const std::string& modes = "size5000",
                        const std::string& publish_time = "2021-03-01 08:00:00") const {
    VideoToDownload v;
    v.author_id = kAuthor;
    v.video_id = id;
    v.title = gbk_from_utf8(title_utf8);
    v.publish_time = publish_time;
    v.duration = "15";
    // Signed anew for every listing, as the service does: the address names no video.
    v.play_address = url("/video/" + modes + "/" + id + ".mp4?sign=" + std::to_string(++listing_));
    return v;
  }
  Text folder() const { return gbk_from_utf8(out.path().string()); }
  std::string bytes_of(const std::string& file) const { return kt::read_file(out.path() / file); }
  std::optional<LibraryRecord> record_of(const std::string& id) const {
    LibraryStatus status;
    auto library = VideoLibrary::open(out.path(), false, status);
    if (!library) return std::nullopt;
    return library->find({kAuthor, id}, status);
  }
  static TransferOptions quick() {
    TransferOptions o;
    o.retry_pauses = {};
    return o;
  }

  kt::TempFolder out{"video_download"};
  mutable int listing_ = 0;
};

std::string utf8(const Text& text) { return utf8_from_gbk(text); }

}  // namespace

// Run 1 downloads A; run 2 lists a new video B with the same title before A. A's file keeps A's bytes,
// B takes " (2)", and the library records both.
TEST_F(VideoDownload, ALaterRunNeverPutsAnotherVideoOverAnEarlierFile) {
  {
    VideoDownloader run1(quick());
    const auto a = run1.download(video("A", "同名视频"), {folder()});
    ASSERT_TRUE(a.ok) << utf8(a.reason);
    EXPECT_EQ(utf8(a.file_name), "同名视频.mp4");
    EXPECT_TRUE(a.recorded);
  }
  VideoDownloader run2(quick());
  const VideoToDownload b = video("B", "同名视频"), a = video("A", "同名视频");
  const Text name_b = run2.claim_name(b, folder());  // listed first
  const Text name_a = run2.claim_name(a, folder());
  EXPECT_EQ(utf8(name_b), "同名视频 (2).mp4");
  EXPECT_EQ(utf8(name_a), "同名视频.mp4");
  for (const auto& [v, name] : {std::pair{a, name_a}, std::pair{b, name_b}}) {
    const auto r = run2.download(v, {folder()}, name);
    ASSERT_TRUE(r.ok) << utf8(r.reason);
    EXPECT_EQ(r.file_name, name);
  }
  EXPECT_EQ(bytes_of("同名视频.mp4"), standin::video_bytes("A", 0, 5000));
  EXPECT_EQ(bytes_of("同名视频 (2).mp4"), standin::video_bytes("B", 0, 5000));
  EXPECT_EQ(out.entries(), (std::vector<std::string>{".kestrano.sqlite3", "同名视频 (2).mp4", "同名视频.mp4"}));
  for (const auto& [id, name] : {std::pair{"A", "同名视频.mp4"}, std::pair{"B", "同名视频 (2).mp4"}}) {
    const auto r = record_of(id);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(utf8(r->file_name), name);
    EXPECT_EQ(r->size, 5000);
    EXPECT_EQ(r->published_at, 1614556800);
    EXPECT_EQ(r->publish_time, "2021-03-01 08:00:00");
    EXPECT_NE(r->play_address.find("?sign="), Text::npos);
    EXPECT_GT(r->downloaded_at, 0);
  }
}

// A folder filled before the library: a second download of the same video adds no copy, another
// video under an existing name takes the next " (n)", and the file that was there keeps its bytes.
TEST_F(VideoDownload, FilesFromBeforeTheLibraryAreComparedNeverOverwritten) {
  const std::string a_bytes = standin::video_bytes("A", 0, 5000);
  const std::string other = "a file the user put here";
  {
    std::FILE* f = std::fopen((out.path() / "作品1.mp4").c_str(), "wb");
    std::fwrite(a_bytes.data(), 1, a_bytes.size(), f);
    std::fclose(f);
    f = std::fopen((out.path() / "作品2.mp4").c_str(), "wb");
    std::fwrite(other.data(), 1, other.size(), f);
    std::fclose(f);
  }
  VideoDownloader downloader(quick());
  const auto a = downloader.download(video("A", "作品1"), {folder()});
  ASSERT_TRUE(a.ok) << utf8(a.reason);
  EXPECT_EQ(utf8(a.file_name), "作品1.mp4");
  EXPECT_TRUE(a.reused_file);
  EXPECT_TRUE(a.recorded);
  const auto c = downloader.download(video("C", "作品2"), {folder()});
  ASSERT_TRUE(c.ok) << utf8(c.reason);
  EXPECT_EQ(utf8(c.file_name), "作品2 (2).mp4");
  EXPECT_EQ(bytes_of("作品2.mp4"), other);
  EXPECT_EQ(bytes_of("作品2 (2).mp4"), standin::video_bytes("C", 0, 5000));

  // Recorded now: downloading it again (another run) rewrites its own file, even when it changed.
  {
    std::FILE* f = std::fopen((out.path() / "作品1.mp4").c_str(), "wb");
    std::fclose(f);
  }
  VideoDownloader again(quick());
  const auto a2 = again.download(video("A", "作品1"), {folder()});
  ASSERT_TRUE(a2.ok) << utf8(a2.reason);
  EXPECT_EQ(utf8(a2.file_name), "作品1.mp4");
  EXPECT_FALSE(a2.reused_file);
  EXPECT_EQ(bytes_of("作品1.mp4"), a_bytes);
  EXPECT_EQ(out.entries(), (std::vector<std::string>{".kestrano.sqlite3", "作品1.mp4", "作品2 (2).mp4", "作品2.mp4"}));
}

// Two programs download two different videos with one title into one folder at the same time: first
// into a folder without a library (only the rename that never replaces protects them), then, with the
// library made, two more.
TEST_F(VideoDownload, TwoProcessesWithOneTitleMakeTwoFilesEachWithItsOwnBytes) {
  std::set<std::string> all_names;
  for (const auto& ids : {std::pair{"P1", "P2"}, std::pair{"P3", "P4"}}) {
    std::vector<std::unique_ptr<kt::ChildProcess>> children;
    for (const char* id : {ids.first, ids.second}) {
      children.push_back(std::make_unique<kt::ChildProcess>(std::vector<std::string>{
          KESTRANO_LIBRARY_DRIVER, "download", out.path().string(), server.origin(), kAuthor, "5000",
          "size100000.trickle1", id, "同名视频", "2021-03-01 08:00:00"}));
      ASSERT_TRUE(children.back()->started());
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      const auto ended = children[i]->finish();
      ASSERT_EQ(ended.exit_code, 0) << ended.err;
      ASSERT_EQ(ended.out.rfind("ok\t", 0), 0u) << ended.out << ended.err;
      const std::string name = ended.out.substr(3, ended.out.find('\t', 3) - 3);
      const std::string id = i == 0 ? ids.first : ids.second;
      EXPECT_EQ(bytes_of(name), standin::video_bytes(id, 0, 100000)) << name;
      EXPECT_EQ(utf8(record_of(id)->file_name), name);
      EXPECT_TRUE(all_names.insert(name).second) << name;
    }
  }
  EXPECT_EQ(all_names, (std::set<std::string>{"同名视频.mp4", "同名视频 (2).mp4", "同名视频 (3).mp4", "同名视频 (4).mp4"}));
}

// The file carries the publish time read as China Standard Time, whatever the machine's zone; a time
// that does not parse leaves the file's own time.
TEST_F(VideoDownload, TheFileTimeIsThePublishTimeInEveryZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  int n = 0;
  for (const char* zone : {"UTC", "America/New_York"}) {
    setenv("TZ", zone, 1);
    tzset();
    VideoDownloader downloader(quick());
    struct Case {
      const char* listed;
      std::int64_t mtime;  // 0: left alone
    } cases[] = {{"2021-03-01 08:00:00", 1614556800}, {"2023-12-28 00:00", 1703721600 - 8 * 3600},
                 {"1614556800123", 1614556800}, {"1614556800", 1614556800}, {"昨天", 0}};
    for (const auto& c : cases) {
      const std::int64_t before = std::time(nullptr);
      const std::string id = "t" + std::to_string(n++);
      const auto r = downloader.download(video(id, id, "size5000", c.listed), {folder()});
      ASSERT_TRUE(r.ok) << utf8(r.reason);
      struct stat st {};
      ASSERT_EQ(::stat((out.path() / utf8(r.file_name)).c_str(), &st), 0);
      if (c.mtime) {
        EXPECT_EQ(st.st_mtime, c.mtime) << c.listed << " in " << zone;
        EXPECT_EQ(record_of(id)->published_at, c.mtime);
      } else {
        EXPECT_GE(st.st_mtime, before) << c.listed;
        EXPECT_FALSE(record_of(id)->published_at);
      }
    }
  }
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// Every failure names its reason in plain Chinese; a failed video leaves neither a file nor a
// reservation, and failures alone make no library.
TEST_F(VideoDownload, EveryFailureSaysWhy) {
  TransferOptions options;
  options.retry_pauses = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
  options.max_bytes = 100000;
  options.stall_window = std::chrono::milliseconds(300);
  VideoDownloader downloader(options);
  struct Case {
    std::string address;  // a stand-in path, or a whole address
    std::string reason;
  } cases[] = {
      {"/video/status404/f.mp4", "服务器返回 404"},
      {"/video/status503/f.mp4", "服务器返回 503"},
      {"/video/cut100.size5000.norange/f.mp4", "连接中断，文件不完整，已尝试 3 次"},
      {"/video/stall10.size5000/f.mp4", "连接停滞，已尝试 3 次"},
      {"/video/redirectfile/f.mp4", "重定向到非网页地址，已拒绝"},
      {"/video/redirectloop/f.mp4", "重定向次数过多，已拒绝"},
      {"/video/size200000/f.mp4", "文件超过大小上限"},
      {"/video/html/f.mp4", "服务器返回的是网页，不是视频"},
      {"http://127.0.0.1:1/f.mp4", "无法连接服务器，已尝试 1 次"},
      {"", "视频地址为空"},
      {"ftp://127.0.0.1/f.mp4", "视频地址不是网址"},
      {"file:///etc/passwd", "视频地址不是网址"},
  };
  for (const auto& c : cases) {
    VideoToDownload v = video("F", "失败");
    v.play_address = c.address.rfind("/", 0) == 0 ? url(c.address) : c.address;
    const auto r = downloader.download(v, {folder()});
    EXPECT_FALSE(r.ok) << c.address;
    EXPECT_EQ(utf8(r.reason), c.reason) << c.address;
  }
  const auto r = downloader.download(video("F", "失败"), {folder(), false});
  EXPECT_EQ(r.reason, reason_folder_unusable());
  EXPECT_TRUE(out.entries().empty()) << ::testing::PrintToString(out.entries());

  // With a library in the folder, a failed video gives its reserved name back.
  ASSERT_TRUE(downloader.download(video("G", "好"), {folder()}).ok);
  VideoToDownload f = video("F", "失败");
  f.play_address = url("/video/status404/f.mp4");
  EXPECT_FALSE(downloader.download(f, {folder()}).ok);
  EXPECT_FALSE(record_of("F"));
  EXPECT_TRUE(record_of("G"));
}

// A library a newer Kestrano wrote is left as it is: the video downloads, is not recorded, and stderr
// says why, once.
TEST_F(VideoDownload, ALibraryOfANewerKestranoIsLeftAloneAndSaidSo) {
  {
    VideoDownloader first(quick());
    ASSERT_TRUE(first.download(video("A", "甲"), {folder()}).recorded);
  }
  {
    SqliteStatus s;
    auto db = SqliteConnection::open(VideoLibrary::path_in(out.path()), false, std::chrono::milliseconds(1000), s);
    ASSERT_TRUE(db && db->execute("PRAGMA user_version = 7").ok());
  }
  const std::string before = kt::read_file(VideoLibrary::path_in(out.path()));
  VideoDownloader downloader(quick());
  ::testing::internal::CaptureStderr();
  const auto b = downloader.download(video("B", "乙"), {folder()});
  const auto c = downloader.download(video("C", "丙"), {folder()});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(b.ok && c.ok);
  EXPECT_FALSE(b.recorded || c.recorded);
  EXPECT_EQ(bytes_of("乙.mp4"), standin::video_bytes("B", 0, 5000));
  EXPECT_EQ(kt::read_file(VideoLibrary::path_in(out.path())), before);
  const auto first = err.find("newer Kestrano");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("newer Kestrano", first + 1), std::string::npos) << err;
}

// A download that began while the folder had no library to ask ends after another process made the
// library and reserved the same name for its own video: the name stays that video's, this file moves
// on to the next free one, and both are in the library.
TEST_F(VideoDownload, ANameAnotherProcessReservedMeanwhileIsLeftToIt) {
  VideoDownloader downloader(quick());
  VideoDownloadResult result;
  std::thread run([&] { result = downloader.download(video("A", "同名视频", "size100000.trickle3"), {folder()}); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.active_transfers() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  LibraryStatus status;
  {
    auto other = VideoLibrary::open(out.path(), true, status);
    ASSERT_TRUE(other) << status.message;
    LibraryRecord b;
    b.key = {kAuthor, "B"};
    b.title = gbk_from_utf8("同名视频");
    const Text fitted = NameClaims::fitted_base(b.title);
    const auto reserved = other->reserve(
        b, [&](int n) { return NameClaims::candidate_name(fitted, n); }, [](const Text&) { return true; }, status);
    ASSERT_TRUE(reserved) << status.message;
    EXPECT_EQ(utf8(reserved->file_name), "同名视频.mp4");
  }
  EXPECT_GT(server.active_transfers(), 0) << "the reservation came after the download had ended";
  run.join();
  ASSERT_TRUE(result.ok) << utf8(result.reason);
  EXPECT_TRUE(result.recorded);
  EXPECT_EQ(utf8(result.file_name), "同名视频 (2).mp4");
  EXPECT_EQ(bytes_of("同名视频 (2).mp4"), standin::video_bytes("A", 0, 100000));
  EXPECT_FALSE(fs::exists(out.path() / "同名视频.mp4"));
  const auto a = record_of("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(utf8(a->file_name), "同名视频 (2).mp4");
  const auto b = record_of("B");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->pending());
  EXPECT_EQ(utf8(b->file_name), "同名视频.mp4");
}
