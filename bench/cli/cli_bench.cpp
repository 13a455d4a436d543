// bench/cli: kestrano-cli as a script runs it, each figure against a baseline in the same run.
//
// - list: `kestrano-cli list` of 2,000 videos in pages of 20 from a stand-in that answers each page
//   after 30 ms (a fast real service), process start to exit, against a bare libcurl loop (this
//   program in its --loop role) that sends the same requests over one connection, also start to exit.
//   The same at zero latency (10,000 videos) as a guard against gross regressions.
// - rerun: `kestrano-cli download` again over the same 2,000 videos, all held: no video request, and
//   its time against `kestrano-cli list` of the author.
// - download: 48 x 16 MiB with -j 6 against `curl --parallel --parallel-max 6` on the same addresses;
//   the peak resident memory of kestrano-cli.
//
// The stand-in runs in this process, so it records what the program sent.

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/figures.h"
#include "standin_server.h"

namespace kestrano::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 5;

std::string share_link(const std::string& author_id) {
  return "https://quanmin.baidu.com/feedvideoui/api?pd=author_share_mvideo&ucenter=ext%3D%257B%2522metiaId%2522%253A%"
         "25221642318903520147%2522%252C%2522authorType%2522%253A%2522media%2522%252C%2522authorId%2522%253A%2522" +
         author_id + "%2522%257D";
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The baseline client: the recorded requests sent again the plainest way libcurl allows. The file holds
// the address, then "H " header lines, then "B " bodies.
int loop(const std::string& file) {
  std::ifstream in(file);
  std::string url, line;
  std::getline(in, url);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  std::vector<std::string> bodies;
  while (std::getline(in, line)) {
    if (line.rfind("H ", 0) == 0) headers = curl_slist_append(headers, line.c_str() + 2);
    if (line.rfind("B ", 0) == 0) bodies.push_back(line.substr(2));
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  int ok = 0;
  for (const std::string& body : bodies) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status == 200)
      ++ok;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return ok == static_cast<int>(bodies.size()) ? 0 : 1;
}

// What the program sent to the works list, as the loop's file.
void write_loop_file(const fs::path& file, const std::string& origin, const std::vector<standin::RecordedRequest>& all) {
  std::ofstream out(file);
  bool first = true;
  for (const auto& r : all) {
    if (r.path != "/mvideo/api") continue;
    if (first) {
      out << origin << r.target << "\n";
      for (const auto& [name, value] : r.headers) {
        if (name != "Content-Length") out << "H " << name << ": " << value << "\n";
      }
      for (const char* suppressed : {"Accept", "Expect"}) {
        if (!r.has_header(suppressed)) out << "H " << suppressed << ":\n";
      }
      first = false;
    }
    out << "B " << r.body << "\n";
  }
}

int count_video_requests(const std::vector<standin::RecordedRequest>& all) {
  return static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& r) { return r.path.rfind("/video/", 0) == 0; }));
}

struct Cli {
  std::string program;
  ChildRun run(std::vector<std::string> args) const {
    args.insert(args.begin(), program);
    ChildRun r = run_child(args);
    if (r.exit_code != 0) std::fprintf(stderr, "cli: %s %s ended with %d\n", args[1].c_str(), args[2].c_str(), r.exit_code);
    return r;
  }
};

// `list` against the loop, pairs taking turns at going first. The figures' names start with `name`.
bool list_against_loop(const Cli& cli, standin::StandinServer& standin, const std::string& author,
                       const fs::path& scratch, const char* name) {
  const std::string link = share_link(author);
  standin.clear_requests();
  if (cli.run({"list", link}).exit_code != 0) return false;  // unmeasured: caches warm, requests recorded
  const fs::path loop_file = scratch / "bench-cli-loop.txt";
  write_loop_file(loop_file, standin.origin(), standin.requests());
  std::vector<double> list_s, loop_s, ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    double a = 0, b = 0;
    const auto run_list = [&] { a = cli.run({"list", link}).seconds; };
    const auto run_loop = [&] {
      const ChildRun r = run_child({own_executable(), "--loop", loop_file.string()});
      b = r.exit_code == 0 ? r.seconds : -1;
    };
    if (pair % 2 == 0) run_list(), run_loop();
    else run_loop(), run_list();
    if (b <= 0) return false;
    std::printf("%s: kestrano-cli list %.3f s, libcurl loop %.3f s\n", name, a, b);
    list_s.push_back(a);
    loop_s.push_back(b);
    ratios.push_back(a / b);
  }
  figure((std::string(name) + "_s").c_str(), median(list_s));
  figure((std::string(name) + "_loop_s").c_str(), median(loop_s));
  figure((std::string(name) + "_ratio").c_str(), median(ratios));
  return true;
}

bool rerun_held(const Cli& cli, standin::StandinServer& standin, const fs::path& scratch) {
  const std::string link = share_link("v2000_p20_fstall30_playsize1024");
  const fs::path folder = scratch / "bench-cli-held";
  fs::remove_all(folder);
  if (cli.run({"download", link, "-o", folder.string(), "--quiet"}).exit_code != 0) return false;
  std::vector<double> rerun_s, list_s, ratios;
  int video_requests = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    double a = 0, b = 0;
    const auto run_rerun = [&] {
      standin.clear_requests();
      const ChildRun r = cli.run({"download", link, "-o", folder.string(), "--quiet"});
      a = r.exit_code == 0 ? r.seconds : -1;
      video_requests += count_video_requests(standin.requests());
    };
    const auto run_list = [&] { b = cli.run({"list", link}).seconds; };
    if (pair % 2 == 0) run_rerun(), run_list();
    else run_list(), run_rerun();
    if (a <= 0) return false;
    std::printf("rerun: kestrano-cli download over 2,000 held %.3f s, list %.3f s\n", a, b);
    rerun_s.push_back(a);
    list_s.push_back(b);
    ratios.push_back(a / b);
  }
  fs::remove_all(folder);
  figure("rerun_s", median(rerun_s));
  figure("rerun_list_s", median(list_s));
  figure("rerun_ratio", median(ratios));
  figure("rerun_video_requests", video_requests);
  return true;
}

bool folder_complete(const fs::path& folder, int files, std::uintmax_t bytes) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string()[0] == '.') continue;  // the library
    if (entry.file_size() != bytes) return false;
    ++n;
  }
  return n == files;
}

bool download_against_curl(const Cli& cli, const fs::path& scratch, int run_number) {
  const std::string link = share_link("v48_p48_playsize16777216");
  const ChildRun listed = cli.run({"list", link, "--format", "tsv"});
  std::vector<std::string> addresses;
  std::istringstream lines(listed.output);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) addresses.push_back(line.substr(line.rfind('\t') + 1));
  if (addresses.size() != 48) return false;

  double kestrano = -1, curl = -1, peak_mib = 0;
  const auto fresh = [&](const char* name) {
    const fs::path folder = scratch / (std::string("bench-cli-") + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  };
  const auto done = [](const fs::path& folder) {
    fs::remove_all(folder);
    ::sync();
  };
  const auto run_kestrano = [&] {
    const fs::path folder = fresh("kestrano");
    const ChildRun r = cli.run({"download", link, "-o", folder.string(), "-j", "6", "--quiet"});
    if (r.exit_code == 0 && folder_complete(folder, 48, 16u << 20)) kestrano = r.seconds;
    peak_mib = r.max_rss_kib / 1024.0;
    done(folder);
  };
  const auto run_curl = [&] {
    const fs::path folder = fresh("curl");
    std::vector<std::string> argv = {"curl", "--silent", "--show-error", "--fail", "--parallel", "--parallel-max", "6",
                                     "--output-dir", folder.string(), "--remote-name-all"};
    argv.insert(argv.end(), addresses.begin(), addresses.end());
    const ChildRun r = run_child(argv);
    if (r.exit_code == 0 && folder_complete(folder, 48, 16u << 20)) curl = r.seconds;
    done(folder);
  };
  if (run_number % 2 == 0) run_kestrano(), run_curl();
  else run_curl(), run_kestrano();
  if (kestrano <= 0 || curl <= 0) return false;
  std::printf("download: kestrano-cli %.3f s (peak %.1f MiB), curl %.3f s\n", kestrano, peak_mib, curl);
  figure("download_s", kestrano);
  figure("download_curl_s", curl);
  figure("download_ratio", kestrano / curl);
  figure("download_peak_mib", peak_mib);
  return true;
}

// `only`: one of list, list0, rerun, download; empty for all.
int driver(const fs::path& scratch, int run_number, const std::string& only) {
  standin::StandinServer standin;
  if (!standin.start()) return 1;
  setenv("KESTRANO_SERVICE_ORIGIN", standin.origin().c_str(), 1);
  const Cli cli{KESTRANO_CLI_PROGRAM};
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  bool ok = true;
  if (wanted("list")) ok = list_against_loop(cli, standin, "v2000_p20_fstall30", scratch, "list") && ok;
  if (wanted("list0")) ok = list_against_loop(cli, standin, "v10000_p20", scratch, "list0") && ok;
  if (wanted("rerun")) ok = rerun_held(cli, standin, scratch) && ok;
  if (wanted("download")) ok = download_against_curl(cli, scratch, run_number) && ok;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace kestrano::bench

int main(int argc, char** argv) {
  std::filesystem::path scratch = std::filesystem::temp_directory_path();
  int run_number = 1;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loop") return kestrano::bench::loop(argv[i + 1]);
    if (arg == "--scratch") scratch = argv[i + 1];
    if (arg == "--run") run_number = std::atoi(argv[i + 1]);
    if (arg == "--only") only = argv[i + 1];
  }
  return kestrano::bench::driver(scratch, run_number, only);
}
