// bench/library: "is this video known, and under what name" against a folder's library of 100,000
// records, on the disk of the scratch folder. The library is built once per run (in one transaction,
// outside the timing); then the program opens it as it would and answers lookups of random videos,
// half of them known. Baseline in the same run: the same lookups in an in-memory hash map of the same
// keys, the least any lookup can cost.
//
// Then what a download adds to it: a reservation and a complete record for each of 200 new videos,
// one transaction each, as the routine makes them (no other load on the disk).
//
// Figures: records, open_ms (open with its checks, and the first lookup), lookup_us (mean per lookup),
// lookup_p99_us, map_us (the baseline's mean), ratio (lookup over map), write_us (a reservation and a
// record, per video).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../support/figures.h"
#include "library/sqlite_handle.h"
#include "library/video_library.h"

namespace kestrano::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kLookups = 20000;
const std::string kAuthor = "Kq3vT8nWx2LcZp5RbY7hGd";

std::string video_id(int k) { return std::to_string(7000000000000000000LL + static_cast<long long>(k) * 7919); }

bool build(const fs::path& folder) {
  LibraryStatus status;
  if (!VideoLibrary::open(folder, true, status)) return false;
  SqliteStatus s;
  auto db = SqliteConnection::open(VideoLibrary::path_in(folder), false, std::chrono::milliseconds(1000), s);
  if (!db || !db->execute("BEGIN").ok()) return false;
  auto insert = db->prepare(
      "INSERT INTO videos (author_id, video_id, title, publish_time, published_at, duration, play_address, "
      "file_name, size, downloaded_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      s);
  if (!insert) return false;
  for (int k = 0; k < kRecords; ++k) {
    insert->reset();
    insert->bind(1, kAuthor);
    insert->bind(2, video_id(k));
    insert->bind(3, "春天的故事 第" + std::to_string(k) + "集");
    insert->bind(4, std::string("2023-12-28 00:00"));
    insert->bind(5, std::int64_t{1703692800});
    insert->bind(6, std::string("60"));
    insert->bind(7, "https://v.example.com/video/" + video_id(k) + ".mp4?sign=0123456789abcdef0123456789abcdef");
    insert->bind(8, "春天的故事第" + std::to_string(k) + "集.mp4");
    insert->bind(9, std::int64_t{16777216});
    insert->bind(10, std::int64_t{1700000000});
    insert->step(s);
    if (!s.ok()) return false;
  }
  insert.reset();
  return db->execute("COMMIT").ok();
}

int run(const fs::path& scratch) {
  std::string pattern = (scratch / "bench-library-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path folder = pattern;
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } cleanup{folder};
  if (!build(folder)) {
    std::fprintf(stderr, "library: building the library failed\n");
    return 1;
  }
  ::sync();

  std::mt19937 random(1);
  std::vector<VideoKey> keys;
  for (int i = 0; i < kLookups; ++i) {
    const int k = static_cast<int>(random() % (2 * kRecords));  // half of them are not in the library
    keys.push_back({kAuthor, video_id(k)});
  }

  const auto open_start = Clock::now();
  LibraryStatus status;
  auto library = VideoLibrary::open(folder, false, status);
  if (library) library->find(keys[0], status);
  const double open_ms = std::chrono::duration<double, std::milli>(Clock::now() - open_start).count();
  if (!library) {
    std::fprintf(stderr, "library: %s\n", status.message.c_str());
    return 1;
  }

  std::vector<double> times;
  times.reserve(keys.size());
  int known = 0;
  for (const VideoKey& key : keys) {
    const auto start = Clock::now();
    const std::optional<LibraryRecord> record = library->find(key, status);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!status.ok()) {
      std::fprintf(stderr, "library: %s\n", status.message.c_str());
      return 1;
    }
    known += record.has_value();
  }
  double sum = 0;
  for (double t : times) sum += t;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double mean = sum / static_cast<double>(times.size());
  const double p99 = sorted[sorted.size() * 99 / 100];

  std::unordered_map<std::string, std::string> map;
  for (int k = 0; k < kRecords; ++k) map.emplace(kAuthor + '\n' + video_id(k), "春天的故事第" + std::to_string(k) + "集.mp4");
  int map_known = 0;
  const auto map_start = Clock::now();
  for (const VideoKey& key : keys) map_known += map.count(key.author_id + '\n' + key.video_id) != 0;
  const double map_us = std::chrono::duration<double, std::micro>(Clock::now() - map_start).count() / kLookups;
  if (known != map_known) {
    std::fprintf(stderr, "library: %d videos known, the map knows %d\n", known, map_known);
    return 1;
  }

  constexpr int kWrites = 200;
  const auto write_start = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    LibraryRecord video;
    video.key = {kAuthor, "new" + std::to_string(i)};
    video.title = "新视频";
    video.publish_time = "2023-12-28 00:00";
    video.duration = "60";
    video.play_address = "https://v.example.com/video/new.mp4";
    const auto reserved = library->reserve(
        video, [&](int n) { return "新视频" + std::to_string(i) + "-" + std::to_string(n) + ".mp4"; },
        [](const Text&) { return true; }, status);
    if (!reserved) {
      std::fprintf(stderr, "library: %s\n", status.message.c_str());
      return 1;
    }
    LibraryRecord done = *reserved;
    done.size = 16777216;
    done.downloaded_at = 1700000000;
    if (!library->record(done).ok()) return 1;
  }
  const double write_us = std::chrono::duration<double, std::micro>(Clock::now() - write_start).count() / kWrites;

  std::printf("library: %d records; open %.2f ms; lookup %.2f us mean, %.2f us p99 (%d of %d known); map %.3f us; "
              "reservation and record %.1f us\n",
              kRecords, open_ms, mean, p99, known, kLookups, map_us, write_us);
  figure("records", kRecords);
  figure("open_ms", open_ms);
  figure("lookup_us", mean);
  figure("lookup_p99_us", p99);
  figure("map_us", map_us);
  figure("ratio", mean / map_us);
  figure("write_us", write_us);
  return 0;
}

}  // namespace
}  // namespace kestrano::bench

int main(int argc, char** argv) {
  std::filesystem::path scratch = std::filesystem::current_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--scratch") scratch = argv[i + 1];
  }
  return kestrano::bench::run(scratch);
}
