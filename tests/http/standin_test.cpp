// The stand-in service itself, through an independent client (cpp-httplib's), so its answers can be
// trusted by the tests that rely on them.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "author_shape.h"
#include "standin_fixture.h"
#include "video_content.h"

using namespace kestrano;
using nlohmann::json;

namespace {

// Each call to client() builds a fresh cpp-httplib client, so requests share no connection. The
// 10-second read timeout limits how long a stalled answer can hold a test.
class Standin : public test::StandinTest {
 protected:
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Result works_page(const std::string& author_id, const std::string& token) const {
    const std::string body = "workspage=ext={\"metiaId\":\"1234567890123456\",\"authorType\":\"media\",\"authorId\":\"" +
                             author_id + "\"}&refresh_state=2&pgext=" + token;
    return client().Post("/mvideo/api?log=vhk", body, "application/x-www-form-urlencoded");
  }

  // Records a failure instead of asserting, because the function returns a value. With no answer
  // it returns an empty json.
  json works_json(const std::string& author_id, const std::string& token) const {
    auto res = works_page(author_id, token);
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body);
  }
};

}  // namespace

// v25_p10 gives 25 videos at 10 per page. The tokens name pages 1, 2, then 0, so the fourth
// request gets the first page again.
TEST_F(Standin, PagesLeadBackToTheFirstAfterTheLast) {
  std::string token;
  std::vector<std::string> ids;
  std::vector<std::string> tokens;
  for (int page = 0; page < 4; ++page) {
    json answer = works_json("v25_p10", token);
    const json& data = answer["workspage"]["data"];
    for (const auto& video : data["worksList"]) ids.push_back(video["videoInfo"]["vid"]);
    token = data["ext"];
    tokens.push_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"{\"pn\":1}", "{\"pn\":2}", "{\"pn\":0}", "{\"pn\":1}"}));
  ASSERT_EQ(ids.size(), 35u);  // 10 + 10 + 5, then the first page again
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.begin() + 25).size(), 25u);
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 25, ids.end()), std::vector<std::string>(ids.begin(), ids.begin() + 10));

  // The request the stand-in recorded is the one sent, body unescaped.
  auto last = server.requests().back();
  EXPECT_EQ(last.method, "POST");
  EXPECT_EQ(last.target, "/mvideo/api?log=vhk");
  EXPECT_NE(last.body.find("&refresh_state=2&pgext={\"pn\":0}"), std::string::npos);
}

TEST_F(Standin, AVideoCarriesTheFieldsTheCollectorReads) {
  json v = works_json("v3", "")["workspage"]["data"]["worksList"][1];
  EXPECT_EQ(v["title"], "作品2");
  EXPECT_EQ(v["videoInfo"]["publish_time"].get<std::string>().size(), 16u);
  EXPECT_EQ(v["videoInfo"]["duration"], 60);
  EXPECT_EQ(v["videoInfo"]["vid"], standin::video_id(1));
  EXPECT_EQ(v["videoInfo"]["multiClarity"][0]["videoPlayUrl"], url("/video/1000000001.mp4"));
}

TEST_F(Standin, AuthorShapesComeFromTheAuthorId) {
  auto list = [&](const std::string& id) { return works_json(id, "")["workspage"]["data"]["worksList"]; };

  // In the tmix list, index 4 has an empty title and index 5 repeats it.
  json mixed = list("v10_p10_tmix");
  EXPECT_EQ(mixed[1]["title"], "标题：测试？");
  EXPECT_EQ(mixed[4]["title"], "");
  EXPECT_EQ(mixed[5]["title"], mixed[4]["title"]);  // a duplicate of the one before

  // v5_miss leaves video 0 whole and then takes one field from each following video: title,
  // publish_time, duration, and finally the multiClarity entries.
  json missing = list("v5_miss");
  EXPECT_TRUE(missing[0].contains("title") && missing[0]["videoInfo"].contains("duration"));
  EXPECT_FALSE(missing[1].contains("title"));
  EXPECT_FALSE(missing[2]["videoInfo"].contains("publish_time"));
  EXPECT_FALSE(missing[3]["videoInfo"].contains("duration"));
  EXPECT_TRUE(missing[4]["videoInfo"]["multiClarity"].empty());

  // Here d61 sets the duration, dupid2 gives video 2 the id of video 1, bad4 points video 4 (index
  // 3) at a path answering 404, and the options after "play" go into every play path.
  json shaped = list("v4_d61_dupid2_bad4_playcut100.size200");
  EXPECT_EQ(shaped[0]["videoInfo"]["duration"], 61);
  EXPECT_EQ(shaped[2]["videoInfo"]["vid"], shaped[1]["videoInfo"]["vid"]);
  EXPECT_EQ(shaped[0]["videoInfo"]["multiClarity"][0]["videoPlayUrl"], url("/video/cut100.size200/1000000000.mp4"));
  EXPECT_EQ(shaped[3]["videoInfo"]["multiClarity"][0]["videoPlayUrl"], url("/video/status404/1000000003.mp4"));

  // With no videos, the page has no ext token to lead anywhere.
  json empty = works_json("v0", "");
  EXPECT_TRUE(empty["workspage"]["data"]["worksList"].empty());
  EXPECT_FALSE(empty["workspage"]["data"].contains("ext"));

  // An ordinary authorId is the default author.
  EXPECT_EQ(list("kS3vyX9R0aLqT1bN2cD4fE").size(), 10u);
}

// Each f-token is a fault in the list answer: fs503 gives a 503 status, fnotjson a body that is
// not JSON, ferror JSON without workspage, ftype fields of the wrong types, and ftypelist a
// worksList that is an object. A body that is not a form gets 400.
TEST_F(Standin, WorksListFaults) {
  auto page = works_page("fs503", "");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 503);

  page = works_page("fnotjson", "");
  ASSERT_TRUE(page);
  EXPECT_FALSE(json::accept(page->body));

  json error = works_json("ferror", "");
  EXPECT_FALSE(error.contains("workspage"));

  json types = works_json("v3_ftype", "");
  EXPECT_TRUE(types["workspage"]["data"]["ext"].is_number());
  EXPECT_TRUE(types["workspage"]["data"]["worksList"][0]["title"].is_number());
  EXPECT_TRUE(types["workspage"]["data"]["worksList"][0]["videoInfo"]["duration"].is_string());

  EXPECT_TRUE(works_json("v3_ftypelist", "")["workspage"]["data"]["worksList"].is_object());

  // at<N>: the first pages are answered normally.
  EXPECT_EQ(works_json("v30_fnotjson_at2", "{\"pn\":1}")["workspage"]["data"]["worksList"].size(), 10u);
  page = works_page("v30_fnotjson_at2", "{\"pn\":2}");
  ASSERT_TRUE(page);
  EXPECT_FALSE(json::accept(page->body));

  auto bad = client().Post("/mvideo/api?log=vhk", "nonsense", "text/plain");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

// video_bytes makes the content depend only on the name and the offset, so any slice can be
// checked. A single range gives 206: "bytes=-5" of 100000 means 99995 to 99999. An If-Range that
// does not match the ETag, or a request for several ranges, gets the whole body with 200.
TEST_F(Standin, VideoContentAndRanges) {
  auto whole = client().Get("/video/size100000/clip.mp4");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, standin::video_bytes("clip", 0, 100000));
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  const std::string etag = whole->get_header_value("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_FALSE(whole->get_header_value("Last-Modified").empty());

  struct Case {
    httplib::Headers request;
    int status;
    std::string content_range;
    std::uint64_t first, count;
  } cases[] = {
      {{{"Range", "bytes=1000-1999"}}, 206, "bytes 1000-1999/100000", 1000, 1000},
      {{{"Range", "bytes=99990-"}}, 206, "bytes 99990-99999/100000", 99990, 10},
      {{{"Range", "bytes=-5"}}, 206, "bytes 99995-99999/100000", 99995, 5},
      {{{"Range", "bytes=100-200"}, {"If-Range", etag}}, 206, "bytes 100-200/100000", 100, 101},
      {{{"Range", "bytes=100-200"}, {"If-Range", "\"other\""}}, 200, "", 0, 100000},
      {{{"Range", "bytes=0-1,5-6"}}, 200, "", 0, 100000},
  };
  for (const auto& c : cases) {
    auto res = client().Get("/video/size100000/clip.mp4", c.request);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.content_range;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(res->body, standin::video_bytes("clip", c.first, c.count)) << c.content_range;
  }
  auto beyond = client().Get("/video/size100000/clip.mp4", {{"Range", "bytes=100000-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */100000");

  // With norange the Range header is ignored, and Accept-Ranges is left out.
  auto ignored = client().Get("/video/size300.norange/clip.mp4", {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->status, 200);
  EXPECT_EQ(ignored->body.size(), 300u);
  EXPECT_FALSE(ignored->has_header("Accept-Ranges"));
}

TEST_F(Standin, VideoFaultModes) {
  auto status = client().Get("/video/status418/v.mp4");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 418);

  // busy7 answers 503 with Retry-After 7. busy1.times2 fails only the first two requests of that
  // path and then serves it.
  auto busy = client().Get("/video/busy7/v.mp4");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->get_header_value("Retry-After"), "7");

  // times<K>: the fault only for the first K requests of that path.
  for (int expected : {503, 503, 200, 200}) {
    auto res = client().Get("/video/busy1.times2.size10/w.mp4");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, expected);
  }

  // redirectN points to the same path with N-1, and redirectloop points to itself.
  auto redirect = client().Get("/video/size5.redirect2/v.mp4");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), "/video/size5.redirect1/v.mp4");
  auto loop = client().Get("/video/redirectloop/v.mp4");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->get_header_value("Location"), "/video/redirectloop/v.mp4");

  // A cut connection gives the client fewer bytes than announced.
  std::string received;
  // cut3000 closes the connection after 3000 of the 100000 bytes. The client reports failure, but
  // the bytes it got are the true start of the content.
  auto cut = client().Get("/video/size100000.cut3000/v.mp4", [&](const char* d, size_t n) {
    received.append(d, n);
    return true;
  });
  EXPECT_FALSE(cut);
  EXPECT_EQ(received, standin::video_bytes("v", 0, 3000));

  EXPECT_EQ(client().Get("/video/nonsense7/v.mp4")->status, 404);  // unknown token
}

// wait<MS> and rate<K> model a user's link: the same bytes, never sooner than the link allows (a lower
// bound only; a slow machine may take longer). They hold on every request, also past times<K>.
TEST_F(Standin, ALinkWithLatencyAndARate) {
  // The first request uses up busy1.times1; the second shows that wait and rate still apply after
  // the fault is over.
  for (int request = 0; request < 2; ++request) {
    const auto start = std::chrono::steady_clock::now();
    auto res = client().Get("/video/size262144.wait100.rate1024.busy1.times1/r.mp4");
    ASSERT_TRUE(res);
    if (request == 0) {
      EXPECT_EQ(res->status, 503);
      continue;
    }
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, standin::video_bytes("r", 0, 262144));
    // 100 ms before the answer, and the last 64 KiB piece leaves 192 KiB / (1 MiB/s) = 187.5 ms later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(287));
  }
}

// Five threads each fetch a trickling answer of 4096 bytes, so the transfers overlap and the peak
// count must reach 5.
TEST_F(Standin, CountsTheMostTransfersRunningAtOnce) {
  constexpr int kClients = 5;
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([this, i] {
      // Each answer trickles for a while, so all of them overlap.
      auto res = client().Get("/video/size4096.trickle100/c" + std::to_string(i) + ".mp4");
      EXPECT_TRUE(res && res->body.size() == 4096u);
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(server.max_concurrent_transfers(), kClients);
  // The server ends its side of a transfer just after the client has the last byte.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.active_transfers() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(server.active_transfers(), 0);
}

TEST_F(Standin, StopEndsStallsAtOnce) {
  std::thread stalled([this] { client().Get("/video/stall0/v.mp4"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.active_transfers() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  stalled.join();
  EXPECT_FALSE(server.running());
}

// With no requests at all, wait() returns after the one-second idle limit; the 900 ms lower bound
// leaves room for timer slack.
TEST(StandinIdle, EndsByItselfWhenIdle) {
  standin::StandinConfig config;
  config.idle_exit = std::chrono::seconds(1);
  standin::StandinServer server(config);
  ASSERT_TRUE(server.start());
  const auto start = std::chrono::steady_clock::now();
  server.wait();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_FALSE(server.running());
}

// The program picks a free port because of --port 0 and prints it first, which fscanf reads.
// --video-size sets the size of a video with no size token. pclose waits for the process and
// returns its exit status, so 0 means it ended by itself once idle. The unique_ptr closes the pipe
// if an assertion returns early, and release() avoids closing it twice.
TEST(StandinProgram, PrintsItsPortServesAndExitsWhenIdle) {
  std::unique_ptr<FILE, int (*)(FILE*)> program(
      ::popen(KESTRANO_STANDIN_PROGRAM " --port 0 --idle-exit-seconds 1 --video-size 1234", "r"), ::pclose);
  ASSERT_TRUE(program);
  int port = 0;
  ASSERT_EQ(std::fscanf(program.get(), "%d", &port), 1);
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  auto res = c.Get("/video/p.mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, standin::video_bytes("p", 0, 1234));
  EXPECT_EQ(::pclose(program.release()), 0);  // returns once the program has ended by itself
}

// A later listing of the same author shows its newer videos first, and every listing signs the play
// addresses anew: the same video, another address.
TEST_F(Standin, LaterListingsAddNewerVideosInFrontAndSignAddressesAnew) {
  // v3_p3 fills a single page of three. The second page is requested, but since it leads back to
  // the first, its videos are not collected.
  auto listing = [&] {
    std::vector<std::pair<std::string, std::string>> videos;  // id, address
    std::string token;
    for (int page = 0; page < 2; ++page) {
      json data = works_json("v3_p3_new2_tsame_sign", token)["workspage"]["data"];
      if (page == 1) break;  // the last page leads back to the first
      for (const auto& v : data["worksList"]) {
        EXPECT_EQ(v["title"], "同名视频");
        videos.emplace_back(v["videoInfo"]["vid"], v["videoInfo"]["multiClarity"][0]["videoPlayUrl"]);
      }
      token = data["ext"];
    }
    return videos;
  };
  // The second listing of the same author puts the two newer ids, 4 and 3, in front of the first
  // listing's first video. That video's address keeps its path but has different text after '?',
  // and fetching it still returns the bytes for its id.
  const auto first = listing();
  auto second = listing();
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);  // the first page of five
  EXPECT_EQ(second[0].first, standin::video_id(4));
  EXPECT_EQ(second[1].first, standin::video_id(3));
  EXPECT_EQ(second[2].first, first[0].first);
  EXPECT_NE(second[2].second, first[0].second);
  EXPECT_EQ(second[2].second.substr(0, second[2].second.find('?')), first[0].second.substr(0, first[0].second.find('?')));
  auto video = client().Get(second[2].second.substr(second[2].second.find("/video/")));
  ASSERT_TRUE(video);
  EXPECT_EQ(video->body, standin::video_bytes(first[0].first, 0, video->body.size()));
}
