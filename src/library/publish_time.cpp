/*
 * Turns a listed publish time into Unix seconds without the C library's time zone. After trimming,
 * an all-digit text of ten or thirteen digits is read as seconds or milliseconds. Any other text
 * must be a calendar form; it is checked field by field and shifted from UTC+8 to UTC.
 */
#include "library/publish_time.h"

#include <cctype>

namespace kestrano {
namespace {

// Subtracted from the calendar value, so 08:00 listed becomes 00:00 UTC.
constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    // The cast keeps bytes above 127, as in code page 936 text, from reaching isdigit as negative
    // values outside its range.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::int64_t number(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), without the C library's time
// zone: mktime would read the date in the machine's zone.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The year is counted from March, so January and February belong to the previous year and the
  // leap day falls last. Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int days_in_month(std::int64_t y, std::int64_t m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// "YYYY-MM-DD", then optionally " HH:MM" and ":SS".
std::optional<std::int64_t> parse_calendar(std::string_view s) {
  auto field = [&](std::size_t at, std::size_t width) -> std::optional<std::int64_t> {
    if (at + width > s.size() || !all_digits(s.substr(at, width))) return std::nullopt;
    return number(s.substr(at, width));
  };
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2);
  // Impossible dates such as February 30 are refused here, not rolled over into the next month.
  if (!y || !mo || !d || *mo < 1 || *mo > 12 || *d < 1 || *d > days_in_month(*y, *mo)) return std::nullopt;
  std::int64_t h = 0, mi = 0, sec = 0;
  if (s.size() > 10) {
    if (s.size() < 16 || s[10] != ' ' || s[13] != ':') return std::nullopt;
    const auto hh = field(11, 2), mm = field(14, 2);
    if (!hh || !mm) return std::nullopt;
    h = *hh, mi = *mm;
    if (s.size() > 16) {
      // Lengths 17 and 18 are refused: seconds, when present, take exactly two digits.
      if (s.size() != 19 || s[16] != ':') return std::nullopt;
      const auto ss = field(17, 2);
      if (!ss) return std::nullopt;
      sec = *ss;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  // Example: "1970-01-02 08:00" gives 1*86400 + 8*3600 - 28800 = 86400.
  return days_from_civil(*y, *mo, *d) * 86400 + h * 3600 + mi * 60 + sec - kChinaOffsetSeconds;
}

}  // namespace

std::optional<std::int64_t> parse_publish_time(std::string_view listed) {
  while (!listed.empty() && std::isspace(static_cast<unsigned char>(listed.front()))) listed.remove_prefix(1);
  while (!listed.empty() && std::isspace(static_cast<unsigned char>(listed.back()))) listed.remove_suffix(1);
  // Any other digit count, eleven for instance, gives nullopt. An empty text fails all_digits and
  // then fails the calendar's length check.
  if (all_digits(listed)) {
    if (listed.size() == 10) return number(listed);
    if (listed.size() == 13) return number(listed) / 1000;
    return std::nullopt;
  }
  return parse_calendar(listed);
}

}  // namespace kestrano
