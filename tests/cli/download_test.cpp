// kestrano-cli download and library, the real binary against the stand-in: faults, reruns that fetch
// only what is missing, links files, and Ctrl+C in the middle.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "author_shape.h"
#include "cli_process.h"
#include "standin_server.h"
#include "support/temp_folder.h"
#include "video_content.h"

using namespace kestrano;
using namespace kestrano::testing;
namespace fs = std::filesystem;

namespace {

class CliDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.start());
    fs::create_directories(scratch.path());
  }

  std::map<std::string, std::string> env() const { return {{"KESTRANO_SERVICE_ORIGIN", standin.origin()}}; }
  CliResult download(std::vector<std::string> args) {
    args.insert(args.begin(), "download");
    args.insert(args.end(), {"-o", folder.string(), "--progress", "lines"});
    return run_cli(args, env(), scratch.path());
  }
  // The video ids whose files the stand-in was asked for since the last call.
  std::set<std::string> video_requests() {
    std::set<std::string> ids;
    for (const auto& r : standin.requests()) {
      if (r.path.rfind("/video/", 0) != 0) continue;
      const std::string name = r.path.substr(r.path.rfind('/') + 1);
      ids.insert(name.substr(0, name.size() - 4));
    }
    standin.clear_requests();
    return ids;
  }
  // The library as `kestrano-cli library` prints it.
  nlohmann::json library() {
    const CliResult r = run_cli({"library", "-o", folder.string(), "--format", "json"}, env(), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }
  // Every record is complete and its file holds exactly its video; every video file has a record; no
  // temporary file is left. The number of records.
  std::size_t check_folder_consistent() {
    std::set<std::string> recorded;
    for (const auto& record : library()) {
      const std::string name = record["file_name"];
      EXPECT_NE(record["downloaded_at"], "pending") << name;
      const std::string bytes = read_file(folder / name);
      EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), record["size"].get<std::int64_t>()) << name;
      EXPECT_TRUE(bytes == standin::video_bytes(record["video_id"].get<std::string>(), 0, bytes.size())) << name;
      recorded.insert(name);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".kestrano.sqlite3", 0) == 0) continue;
      EXPECT_TRUE(recorded.count(name)) << "a file the library does not record: " << name;
    }
    return recorded.size();
  }

  standin::StandinServer standin;
  TempFolder scratch{"test_cli_download"};
  fs::path folder = scratch.path() / "视频";
};

std::set<std::string> ids(std::initializer_list<int> indexes) {
  std::set<std::string> out;
  for (int i : indexes) out.insert(standin::video_id(i));
  return out;
}

}  // namespace

// Every fourth video answers 404 until the third listing; every other is cut once and resumed.
TEST_F(CliDownload, FaultsFailWithTheirReasonsAndLaterRunsFetchOnlyWhatIsMissing) {
  const std::string link = share_link("v12_p5_bad4_html5_mend2_playcut100000.times1");
  CliResult r = download({link});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("7 new, 0 already held, 5 failed"), std::string::npos) << r.err;
  for (int bad : {3, 7, 11}) {
    EXPECT_NE(r.err.find("作品" + std::to_string(bad + 1) + ".mp4 (video " + standin::video_id(bad) + "): 服务器返回 404"),
              std::string::npos)
        << r.err;
  }
  // An error page where the video should be is a failure with its reason, not a file.
  for (int page : {4, 9}) {
    EXPECT_NE(r.err.find("作品" + std::to_string(page + 1) + ".mp4 (video " + standin::video_id(page) +
                         "): 服务器返回的是网页，不是视频"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder / ("作品" + std::to_string(page + 1) + ".mp4")));
  }
  EXPECT_EQ(check_folder_consistent(), 7u);
  // The cut ones were resumed, not fetched again from the start.
  bool ranged = false;
  for (const auto& request : standin.requests()) ranged = ranged || request.has_header("Range");
  EXPECT_TRUE(ranged);
  video_requests();

  r = download({link});  // the service still answers 404 for them
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(video_requests(), ids({3, 4, 7, 9, 11}));
  EXPECT_NE(r.err.find("0 new, 7 already held, 5 failed"), std::string::npos) << r.err;

  r = download({link});  // now it serves them
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests(), ids({3, 4, 7, 9, 11}));
  EXPECT_NE(r.err.find("5 new, 7 already held, 0 failed"), std::string::npos) << r.err;
  EXPECT_EQ(check_folder_consistent(), 12u);

  r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(video_requests().empty());

  // A held file that was removed or changed in size is fetched again; --redownload fetches all.
  fs::remove(folder / "作品1.mp4");
  { std::ofstream(folder / "作品2.mp4", std::ios::app) << "x"; }
  r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests(), ids({0, 1}));
  EXPECT_EQ(check_folder_consistent(), 12u);
  r = download({link, "--redownload", "-j", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests().size(), 12u);
  EXPECT_EQ(check_folder_consistent(), 12u);
}

TEST_F(CliDownload, ANewListingFetchesOnlyTheNewVideos) {
  const std::string link = share_link("v6_p4_new2");
  CliResult r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests(), ids({0, 1, 2, 3, 4, 5}));
  // --dry-run lists the newcomers and fetches nothing, creating nothing.
  r = download({link, "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(video_requests().empty());
  EXPECT_NE(r.out.find(standin::video_id(6)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(standin::video_id(5)), std::string::npos) << r.out;
  // The dry run was the second listing (8 videos), this is the third (10).
  r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests(), ids({6, 7, 8, 9}));
  EXPECT_EQ(check_folder_consistent(), 10u);
}

TEST_F(CliDownload, DryRunAndLibraryCreateNothing) {
  const CliResult dry = download({share_link("v3"), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 4);  // the heading and three videos
  const CliResult listing = run_cli({"library", "-o", folder.string()}, env(), scratch.path());
  EXPECT_EQ(listing.status, 0);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(video_requests().empty());
}

// A download run, like the window's commands, first removes the temporary files a killed run left in
// the folder (none holds them), and nothing else.
TEST_F(CliDownload, ARunRemovesTheTemporaryFilesAKilledRunLeft) {
  fs::create_directories(folder);
  const std::vector<std::string> left = {"作品1.mp4.~0a1b2c3.part", "other.mp4.~fffffff.part"};
  const std::vector<std::string> kept = {"x.mp4.~zzz.part", "notes.part", "作品2.mp4.~0A1B2C3.part"};
  for (const auto& name : left) std::ofstream(folder / name) << "partial";
  for (const auto& name : kept) std::ofstream(folder / name) << "mine";
  const CliResult r = download({share_link("v2")});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(folder / "作品1.mp4"));
}

TEST_F(CliDownload, ALinksFileWithABadLineGoesOnWithTheOtherAuthors) {
  const fs::path links = scratch.path() / "authors.txt";
  {
    std::ofstream out(links, std::ios::binary);
    out << "# authors to keep\n\n" << share_link("v2_p5") << "\r\n  not a link at all  \n" << share_link("v3_p5") << "\n";
  }
  CliResult r = download({"--links-file", links.string()});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find(links.string() + ":4: not an author's share link"), std::string::npos) << r.err;
  EXPECT_EQ(video_requests(), ids({0, 1, 2}));  // the two authors' videos share their ids, not their records
  EXPECT_EQ(check_folder_consistent(), 5u);

  // A links file that cannot be read is a usage error; so is no link at all.
  r = download({"--links-file", (scratch.path() / "missing.txt").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
  EXPECT_EQ(download({}).status, 2);
  EXPECT_EQ(download({share_link("v2"), "-j", "17"}).status, 2);
  // A collection that breaks off still downloads what it listed, and says so with status 3.
  r = download({share_link("v9_p3_fnotjson_at2")});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(video_requests().size(), 6u);
}

// Ids the service writes as numbers too long for a double name their videos digit for digit: every
// video is listed (none is taken for a repeat of another), recorded under its own id, and a rerun with
// newly signed addresses fetches nothing.
TEST_F(CliDownload, LongNumericIdsAreKeptDigitForDigit) {
  const std::string link = share_link("v12_p5_nid_sign");
  CliResult r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(video_requests().size(), 12u);
  std::set<std::string> recorded, expected;
  for (const auto& record : library()) recorded.insert(record["video_id"].get<std::string>());
  for (int i = 0; i < 12; ++i) expected.insert(std::to_string(7300000000000000000ULL + std::stoull(standin::video_id(i))));
  EXPECT_EQ(recorded, expected);

  r = download({link});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(video_requests().empty());
  EXPECT_NE(r.err.find("0 new, 12 already held, 0 failed"), std::string::npos) << r.err;
}

// Ctrl+C (or SIGTERM) while transfers run: they end, their temporary files go, finished files stay
// whole and recorded, the summary is printed, status 130. A second Ctrl+C ends at once, and still no
// file under a final name is partial.
TEST_F(CliDownload, CtrlCEndsCleanly) {
  const struct {
    int signal;
    int presses;
  } cases[] = {{SIGINT, 1}, {SIGINT, 2}, {SIGTERM, 1}};
  for (const auto& c : cases) {
    const int presses = c.presses;
    SCOPED_TRACE(std::string(c.signal == SIGTERM ? "SIGTERM " : "SIGINT ") + std::to_string(presses));
    fs::remove_all(folder);
    // 12 videos of 256 KiB sent 1 KiB every 4 ms: about a second each, two at a time.
    CliProcess cli({"download", share_link("v12_p12_playtrickle4"), "-o", folder.string(), "-j", "2", "--progress",
                    "lines"},
                   env(), scratch.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cli.err_so_far().find("done:") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(cli.err_so_far().find("done:"), std::string::npos);
    cli.signal(c.signal);
    if (presses == 2) cli.signal(c.signal);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.status, 130) << r.err;
    std::size_t whole = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".kestrano.sqlite3", 0) == 0) continue;
      if (name.find(".part") != std::string::npos) {
        EXPECT_EQ(presses, 2) << "a temporary file was left: " << name;
        continue;
      }
      const std::string bytes = read_file(entry.path());
      EXPECT_EQ(bytes.size(), 256u * 1024) << name;
      ++whole;
    }
    EXPECT_GE(whole, 1u);
    EXPECT_LT(whole, 12u);
    if (presses == 1) {
      EXPECT_NE(r.err.find("not fetched (interrupted)"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("stopped: "), std::string::npos) << r.err;  // not "done", not "failed"
      EXPECT_EQ(r.err.find("failed: "), std::string::npos) << r.err;
      EXPECT_EQ(check_folder_consistent(), whole);
    }
  }
}
