#pragma once
// The service's publish times. It writes them in China Standard Time (UTC+8, which has no daylight
// saving), as "2021-03-01 08:00:00" or "2023-12-28 00:00", and sometimes as a Unix time: ten digits
// are seconds, thirteen are milliseconds (read the other way they give 1970 or the year 50,000).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrano {

// Unix seconds of a listed publish time, whatever the machine's time zone; nullopt when it is none of
// the forms above (or names no real date), so that the caller leaves the file's time alone.
std::optional<std::int64_t> parse_publish_time(std::string_view listed);

}  // namespace kestrano
