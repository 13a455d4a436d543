// The collection's page fetcher against the stand-in service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "collect/works_collector.h"
#include "standin_server.h"
#include "support/thread_cpu.h"

using namespace kestrano;
using kestrano::testing::thread_cpu_ms;

// A fast service's answer may be waited for without sleeping, but a slow one must not keep the thread
// spinning through every wait: after a slow page the fetcher sleeps until the answer comes.
TEST(ServiceFetcher, ASlowServiceIsWaitedForAsleep) {
  standin::StandinServer server;
  ASSERT_TRUE(server.start());
  ASSERT_EQ(::setenv("KESTRANO_SERVICE_ORIGIN", server.origin().c_str(), 1), 0);
  const std::unique_ptr<PageFetcher> fetcher = make_service_fetcher([] { return false; });
  ::unsetenv("KESTRANO_SERVICE_ORIGIN");

  // Every answer of this author comes 4 ms late.
  const Text body = works_request_body(R"({"authorId":"v40_p20_fstall4"})", "");
  ASSERT_EQ(fetcher->fetch(body, {}).status, 200);
  constexpr int kPages = 30;
  const double before = thread_cpu_ms();
  for (int i = 0; i < kPages; ++i) ASSERT_EQ(fetcher->fetch(body, {}).status, 200);
  const double cpu_ms = thread_cpu_ms() - before;
  // Spinning for a millisecond at every wait would cost 30 ms.
  EXPECT_LT(cpu_ms, 15.0);
  EXPECT_EQ(server.requests().size(), kPages + 1u);
  EXPECT_EQ(server.connections(), 1);
}
