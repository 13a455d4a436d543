// Downloads against the stand-in: whole or absent, retried and resumed on transient faults.
#include "download/file_transfer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "standin_server.h"
#include "support/temp_folder.h"
#include "video_content.h"

using namespace kestrano;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using kestrano::testing::read_file;

namespace {

// Answers one connection on loopback with fixed bytes, whatever was asked.
class CannedServer {
 public:
  // Binds a listening socket on loopback, learns its port, and starts one thread that accepts a
  // single connection. The thread reads until the blank line that ends the request head, sends the
  // fixed answer once and closes; a request body is never read.
  explicit CannedServer(std::string answer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero from value-initialization, so the system picks a free one, which
    // getsockname reads back into the same address.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, answer = std::move(answer)] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      // accept fails when the destructor shuts the listener down with no client, and the thread
      // then simply ends.
      if (peer < 0) return;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        // A closed or failed connection ends the read early, and the answer is still sent.
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      (void)!::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(peer);
    });
  }
  ~CannedServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends an accept that nobody answered
    // The thread is joined before the listener is closed, so accept never runs on a closed
    // descriptor.
    thread_.join();
    ::close(listener_);
  }
  // The path is never read: any address on the port gets the same answer.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v.mp4"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    fs::create_directories(folder);
    // Three pauses allow three retries, so a transfer retried to the end makes four attempts.
    // max_retry_after is 1 500 ms, above the one second that busy1 asks for.
    options.stall_window = 300ms;
    options.retry_pauses = {10ms, 20ms, 40ms};
    options.max_retry_after = 1500ms;
  }

  std::string url(const std::string& modes, const std::string& name = "v1") {
    return server.origin() + "/video/" + modes + "/" + name + ".mp4";
  }
  TransferResult fetch(const std::string& u, const fs::path& target, AbortCheck abort = {}) {
    return download_file(u, target, options, {}, abort);
  }
  // Nothing but the given files in the folder: no temporary file is ever left behind.
  std::vector<std::string> folder_entries() { return temp.entries(); }
  // Counts every recorded request whose path contains "/<name>.mp4", retries included.
  int requests_for(const std::string& name) {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path.find("/" + name + ".mp4") != std::string::npos;
    return n;
  }

  standin::StandinServer server;
  kestrano::testing::TempFolder temp{"kestrano-transfer"};
  const fs::path folder = temp.path();
  TransferOptions options;
};

}  // namespace

TEST_F(Transfer, CompleteFilesAreIdenticalToWhatWasServed) {
  struct Case {
    const char* modes;
    std::size_t size;
  } cases[] = {{"size0", 0}, {"size1", 1}, {"size3000000", 3000000}, {"redirect3.size5000", 5000}};
  for (const auto& c : cases) {
    const fs::path target = folder / "out.mp4";
    TransferResult r = fetch(url(c.modes), target);
    ASSERT_TRUE(r.ok) << c.modes << ": " << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(read_file(target), standin::video_bytes("v1", 0, c.size)) << c.modes;
    // After each success, no temporary file remains beside the final one.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"out.mp4"});
  }
}

TEST_F(Transfer, FailuresLeaveNoFileAndNoTemporaryFile) {
  // With a 200 000-byte limit, "endless" and the 300 000-byte file both fail as too_large on their
  // first attempt.
  options.max_bytes = 200000;
  struct Case {
    const char* modes;
    TransferError error;
    int attempts;  // 4 = retried to the end
  } cases[] = {
      {"status404", TransferError::http_status, 1},
      {"status403", TransferError::http_status, 1},
      {"status500", TransferError::http_status, 4},
      {"cut1000.size5000", TransferError::incomplete, 4},
      {"stall0", TransferError::stalled, 4},
      {"stall100.size5000", TransferError::stalled, 4},
      {"trickle2000.size100000", TransferError::stalled, 4},  // 1 KiB every 2 s: below 1 KiB per window
      {"endless", TransferError::too_large, 1},
      {"size300000", TransferError::too_large, 1},
      // Each resume meets 416 (the range is past the real end) and starts over at once: 4 + 3 requests.
      {"badlen9000.size5000", TransferError::incomplete, 7},
      {"redirectloop", TransferError::network, 1},
      {"redirectfile", TransferError::network, 1},
      {"redirectftp", TransferError::network, 1},
  };
  // The same target name is reused for every case, and after each failure the folder must be
  // empty.
  for (const auto& c : cases) {
    const fs::path target = folder / "out.mp4";
    TransferResult r = fetch(url(c.modes), target);
    EXPECT_FALSE(r.ok) << c.modes;
    EXPECT_EQ(r.error, c.error) << c.modes << ": " << r.detail;
    EXPECT_EQ(r.attempts, c.attempts) << c.modes;
    EXPECT_TRUE(folder_entries().empty()) << c.modes;
  }
  // A refused connection and an address of another scheme fail the same way.
  EXPECT_FALSE(fetch("http://127.0.0.1:1/v.mp4", folder / "x.mp4").ok);
  EXPECT_FALSE(fetch("file:///etc/passwd", folder / "x.mp4").ok);
  EXPECT_TRUE(folder_entries().empty());
}

// A failed transfer must leave an existing file at its target untouched, while a later success
// replaces it with the served bytes.
TEST_F(Transfer, AFailureLeavesAnEarlierFileAtTheTargetAsItWas) {
  const fs::path target = folder / "keep.mp4";
  std::ofstream(target) << "earlier";
  EXPECT_FALSE(fetch(url("cut10.size5000"), target).ok);
  EXPECT_EQ(read_file(target), "earlier");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"keep.mp4"});
  ASSERT_TRUE(fetch(url("size5000"), target).ok);
  EXPECT_EQ(read_file(target), standin::video_bytes("v1", 0, 5000));
}

TEST_F(Transfer, ACutTransferResumesWithIfRange) {
  const fs::path target = folder / "out.mp4";
  TransferResult r = fetch(url("cut70000.size200000.times1", "r1"), target);
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(read_file(target), standin::video_bytes("r1", 0, 200000));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The resume asks for bytes from exactly 70 000, the count already written, and sends an
  // If-Range validator with it.
  EXPECT_EQ(requests[1].header("Range"), "bytes=70000-");
  EXPECT_FALSE(requests[1].header("If-Range").empty());
}

TEST_F(Transfer, AServerThatIgnoresRangeIsReadFromTheStart) {
  const fs::path target = folder / "out.mp4";
  TransferResult r = fetch(url("cut70000.size200000.times1.norange", "r2"), target);
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(read_file(target), standin::video_bytes("r2", 0, 200000));
}

TEST_F(Transfer, TransientStatusesAreRetriedAndRetryAfterIsHonoured) {
  // Two 503 answers and then the file make three attempts.
  TransferResult r = fetch(url("status503.times2.size1000", "s1"), folder / "a.mp4");
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(r.attempts, 3);
  const auto start = std::chrono::steady_clock::now();
  r = fetch(url("busy1.times1.size1000", "s2"), folder / "b.mp4");
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);  // Retry-After: 1 replaced the 10 ms pause
  EXPECT_EQ(requests_for("s2"), 2);
}

// A stopper thread raises the flag after 200 ms, and the check passed to fetch reads it. The
// transfer must end as aborted well inside 2 s and leave no temporary file.
TEST_F(Transfer, AbortEndsAtOnceAndRemovesTheTemporaryFile) {
  std::atomic<bool> abort{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    abort = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // A 10 s stall window keeps the slow trickle from ending as stalled first, so only the abort can
  // end it.
  options.stall_window = 10s;
  TransferResult r = fetch(url("trickle50.size1000000"), folder / "out.mp4", [&] { return abort.load(); });
  stopper.join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, TransferError::aborted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(folder_entries().empty());
}

TEST_F(Transfer, AnAnswerThatCallsItselfTextIsNotAVideo) {
  // Only the final answer's type counts; its parameters and letter case do not.
  struct Case {
    const char* content_type;  // percent-encoded
    bool ok;
  } cases[] = {
      {"text/html;%20charset=utf-8", false},
      {"TEXT/Plain", false},
      {"text/xml", false},
      {"application/json", false},
      {"Application/JSON;charset=UTF-8", false},
      {"application/xml%20;%20charset=gbk", false},
      {"video/mp4", true},
      {"video/mp4;%20codecs=avc1", true},
      {"application/octet-stream", true},
  };
  for (const auto& c : cases) {
    // Requests are cleared for each case, so the count checked below belongs to that case alone.
    server.clear_requests();
    const fs::path target = folder / "out.mp4";
    TransferResult r =
        fetch(server.origin() + "/respond?status=200&header=Content-Type:" + c.content_type + "&body=page", target);
    EXPECT_EQ(r.ok, c.ok) << c.content_type;
    EXPECT_EQ(server.requests().size(), 1u) << c.content_type;  // never retried
    if (c.ok) {
      EXPECT_EQ(read_file(target), "page") << c.content_type;
      // The accepted file is removed so the next case starts from an empty folder.
      fs::remove(target);
    } else {
      EXPECT_EQ(r.error, TransferError::unexpected_type) << c.content_type;
      EXPECT_TRUE(folder_entries().empty()) << c.content_type;
    }
  }
  // The stand-in's error page, at once and at the end of a redirect chain, while the redirects' own
  // answers are not judged.
  for (const char* modes : {"html", "redirect2.html"}) {
    TransferResult r = fetch(url(modes), folder / "page.mp4");
    EXPECT_FALSE(r.ok) << modes;
    EXPECT_EQ(r.error, TransferError::unexpected_type) << modes;
    EXPECT_EQ(r.attempts, 1) << modes;
    EXPECT_TRUE(folder_entries().empty()) << modes;
  }
  // httplib always names a type, so the answer without one comes from a bare socket.
  CannedServer bare("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\npage");
  ASSERT_TRUE(fetch(bare.url(), folder / "untyped.mp4").ok);
  EXPECT_EQ(read_file(folder / "untyped.mp4"), "page");

  // A 302 whose own type is text/html is followed to the video, showing that only the final
  // answer's type is judged.
  const std::string video = server.origin() + "/video/size3000/v2.mp4";
  TransferResult r = fetch(server.origin() + "/respond?status=302&header=Content-Type:text/html&header=Location:" +
                               video + "&body=%3Chtml%3Emoved%3C/html%3E",
                           folder / "moved.mp4");
  ASSERT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(read_file(folder / "moved.mp4"), standin::video_bytes("v2", 0, 3000));
}
