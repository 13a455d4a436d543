// A second program for the library's tests: downloads videos into a folder through the same routine
// as the window, or holds the folder's library locked, so that two processes meet in one folder.
//
//   library_driver download FOLDER ORIGIN AUTHOR_ID BUSY_MS MODES (VIDEO_ID TITLE PUBLISH_TIME)...
//     Claims the names in the order given, then downloads one video after the other from
//     ORIGIN/video/MODES/VIDEO_ID.mp4. Prints one line per video: "ok<TAB>name<TAB>size<TAB>recorded"
//     or "fail<TAB>reason". What the library says goes to stderr.
//   library_driver hold FOLDER
//     Opens (making it when needed) the folder's library, begins a write transaction, prints "held",
//     and ends the transaction when its input closes.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "download/video_download.h"
#include "library/sqlite_handle.h"
#include "text/codepage.h"

using namespace kestrano;

namespace {

int download(int argc, char** argv) {
  if (argc < 7 || (argc - 7) % 3 != 0) return 2;
  const Text folder = gbk_from_utf8(argv[2]);
  const std::string origin = argv[3];
  LibraryOptions library;
  library.busy_timeout = std::chrono::milliseconds(std::stoi(argv[5]));
  TransferOptions transfer;
  transfer.retry_pauses = {};
  VideoDownloader downloader(transfer, library);
  std::vector<VideoToDownload> videos;
  for (int i = 7; i + 2 < argc; i += 3) {
    VideoToDownload v;
    v.author_id = gbk_from_utf8(argv[4]);
    v.video_id = gbk_from_utf8(argv[i]);
    v.title = gbk_from_utf8(argv[i + 1]);
    v.publish_time = gbk_from_utf8(argv[i + 2]);
    v.duration = "15";
    v.play_address = gbk_from_utf8(origin + "/video/" + argv[6] + "/" + argv[i] + ".mp4");
    videos.push_back(v);
  }
  std::vector<Text> names;
  for (const auto& v : videos) names.push_back(downloader.claim_name(v, folder));
  for (std::size_t i = 0; i < videos.size(); ++i) {
    const VideoDownloadResult r = downloader.download(videos[i], {folder, true}, names[i]);
    if (r.ok) {
      std::printf("ok\t%s\t%lld\t%d\n", utf8_from_gbk(r.file_name).c_str(), static_cast<long long>(r.size),
                  r.recorded ? 1 : 0);
    } else {
      std::printf("fail\t%s\n", utf8_from_gbk(r.reason).c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

int hold(char** argv) {
  LibraryStatus status;
  if (!VideoLibrary::open(argv[2], true, status)) {
    std::cerr << status.message << '\n';
    return 1;
  }
  SqliteStatus s;
  auto db = SqliteConnection::open(VideoLibrary::path_in(argv[2]), false, std::chrono::milliseconds(0), s);
  if (!db || !db->execute("BEGIN IMMEDIATE").ok() ||
      !db->execute("UPDATE videos SET title = title WHERE author_id = ''").ok()) {
    std::cerr << "cannot take the write lock\n";
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  std::string rest;
  while (std::getline(std::cin, rest)) {
  }
  db->execute("ROLLBACK");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "download") return download(argc, argv);
  if (command == "hold" && argc == 3) return hold(argv);
  std::cerr << "usage: library_driver download|hold ...\n";
  return 2;
}
