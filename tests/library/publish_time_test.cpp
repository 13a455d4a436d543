#include "library/publish_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace kestrano;

namespace {

// Sets the machine's time zone for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

// China Standard Time whatever the machine's zone; ten digits are seconds, thirteen milliseconds.
TEST(PublishTime, ListedTimesAreReadAsChinaStandardTimeInEveryZone) {
  struct Case {
    const char* listed;
    std::optional<std::int64_t> unix_seconds;
  } cases[] = {
      {"2021-03-01 08:00:00", 1614556800},  // 00:00 UTC
      {"2023-12-28 00:00", 1703721600 - 8 * 3600},
      {"1970-01-01 08:00", 0},
      {"2024-02-29 23:59:59", 1709251199 - 8 * 3600},
      {"2021-07-01", 1625097600 - 8 * 3600},  // a date alone is its midnight
      {" 2021-03-01 08:00:00 ", 1614556800},
      {"1614556800", 1614556800},
      {"1614556800123", 1614556800},
      {"", std::nullopt},
      {"昨天", std::nullopt},
      {"3天前", std::nullopt},
      {"2023-02-29 00:00", std::nullopt},   // no such day
      {"2021-03-01 24:00", std::nullopt},
      {"2021-03-01 08:60", std::nullopt},
      {"2021-3-1 08:00", std::nullopt},
      {"2021-03-01T08:00:00", std::nullopt},
      {"2021-03-01 08:00:00.5", std::nullopt},
      {"161455680", std::nullopt},          // nine digits: neither seconds nor milliseconds
      {"16145568001234", std::nullopt},
      {"-1614556800", std::nullopt},
  };
  for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai"}) {
    TimeZone tz(zone);
    for (const auto& c : cases) EXPECT_EQ(parse_publish_time(c.listed), c.unix_seconds) << c.listed << " in " << zone;
  }
}
