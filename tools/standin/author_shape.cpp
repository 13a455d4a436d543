#include "author_shape.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace kestrano::standin {
namespace {

using nlohmann::json;

// Yields a number only when the token is the key followed by nothing but decimal digits: "v30"
// with key "v" gives 30, while "v", "v3x", "v-3" and values too large for long long give nullopt.
std::optional<long long> number_after(std::string_view token, std::string_view key) {
  if (token.size() <= key.size() || token.substr(0, key.size()) != key) return std::nullopt;
  std::string_view digits = token.substr(key.size());
  long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

// Clamps while still in long long, so that 99999999999 becomes hi instead of wrapping when
// narrowed.
int clamp_int(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// Titles that exercise the file-name sanitizer and the GBK conversion, in UTF-8.
const char* const kTrickyTitles[] = {
    "春天的故事🌸",                                 // emoji outside GBK
    "标题：测试？",                                 // full-width punctuation
    "a/b\\c:d*e?f\"g<h>i|j",                        // every character Windows forbids in names
    "@小明 #旅行# 一起去看海",                      // mention and topic markers
    "",                                             // empty title
    nullptr,                                        // the previous video's title again
    "长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题"
    "长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题长标题",  // 120 characters, 240 bytes in GBK
    "   前后有空格   ",
    "Ｆｕｌｌ－ｗｉｄｔｈ　１２３",
    "Straße ẞ 한국어 ①",                            // characters GBK lacks or maps oddly
};
// The count includes the nullptr entry.
constexpr int kTrickyCount = sizeof(kTrickyTitles) / sizeof(kTrickyTitles[0]);

// The cycle of ten durations, picked by index % 10 when no d<N> token is given.
const double kDurations[] = {15, 60, 61, 8.5, 120, 30, 59.9, 240, 3, 45};

std::string title_of(const AuthorShape& a, int index) {
  if (a.same_titles) return "同名视频";
  if (!a.tricky_titles) return "作品" + std::to_string(index + 1);
  int k = index % kTrickyCount;
  // A null entry reuses the title before it: index 15 gives k = 5, which becomes 4, the empty
  // title.
  if (!kTrickyTitles[k]) k = (k + kTrickyCount - 1) % kTrickyCount;
  return kTrickyTitles[k];
}

// Index 13 gives "2023-11-15 13:31": month 12 - 1, day 28 - 13, hour 13, minute 91 % 60. Months
// stay within 1 to 12 and days within 1 to 28.
std::string publish_time_of(int index) {
  char text[32];
  std::snprintf(text, sizeof text, "2023-%02d-%02d %02d:%02d", 12 - index % 12, 28 - index % 28,
                index % 24, (index * 7) % 60);
  return text;
}

std::string play_url_of(const AuthorShape& a, int index, const std::string& origin, int listing) {
  std::string modes = a.play_modes;
  // From listing mend<L> on, the html and bad overrides are dropped and play<modes> applies again.
  const bool mended = a.mended_from_listing >= 0 && listing >= a.mended_from_listing;
  if (a.page_every > 0 && index % a.page_every == a.page_every - 1 && !mended) modes = "html";
  // Applied after html, so bad wins when both hit the same index. With K = 3, indices 2, 5 and 8
  // are hit.
  if (a.bad_every > 0 && index % a.bad_every == a.bad_every - 1 && !mended) modes = "status404";
  // Index 4 under modes "cut100" gives origin + "/video/cut100/1000000004.mp4".
  std::string url = origin + "/video/" + (modes.empty() ? "" : modes + "/") + video_id(index) + ".mp4";
  // As the service signs its addresses anew for every listing.
  if (a.signed_addresses) url += "?listing=" + std::to_string(listing) + "&sign=" + std::to_string((index + 1) * 7919 + listing * 104729);
  return url;
}

// The nid ids: far beyond what a double holds exactly, and equal in their first 13 digits, so only
// their exact digits tell them apart.
constexpr unsigned long long kLongIdBase = 7300000000000000000ULL;

json video_entry(const AuthorShape& a, int index, const std::string& origin, int listing) {
  // dupid0 has no effect, because video 0 has no predecessor.
  const std::string vid = video_id(a.duplicate_id_at == index && index > 0 ? index - 1 : index);
  const double duration = a.duration ? *a.duration : kDurations[index % 10];
  json info;
  json clarity = {{"key", "sd"}, {"title", "标清"}, {"videoPlayUrl", play_url_of(a, index, origin, listing)}};
  // Each video field gets the wrong JSON type: vid and title become numbers, publish_time becomes
  // an integer and duration a string. The type field is left out.
  if (a.fault == WorksFault::types) {
    info = {{"vid", std::stoll(vid)}, {"publish_time", 1680000000 + index},
            {"duration", std::to_string(static_cast<long long>(duration))},
            {"multiClarity", json::array({clarity})}};
    return {{"id", vid}, {"title", 10000 + index}, {"videoInfo", info}};
  }
  json duration_value = duration;
  // Whole durations are written as integers (60), while 8.5 and 59.9 stay fractional.
  if (duration == static_cast<double>(static_cast<long long>(duration))) {
    duration_value = static_cast<long long>(duration);  // written 60, not 60.0, as the service does
  }
  info = {{"vid", vid}, {"publish_time", publish_time_of(index)}, {"duration", duration_value},
          {"multiClarity", json::array({clarity})}};
  // vid 1000000003 becomes the unsigned number 7300000001000000003.
  if (a.long_number_ids) info["vid"] = kLongIdBase + std::stoull(vid);
  json entry = {{"id", vid}, {"type", "video"}, {"title", title_of(a, index)}};
  if (a.missing_fields) {
    // Indices 0, 5, 10 and so on keep every field. Each other residue removes a different single
    // field or empties the clarity list.
    switch (index % 5) {
      case 1: entry.erase("title"); break;
      case 2: info.erase("publish_time"); break;
      case 3: info.erase("duration"); break;
      case 4: info["multiClarity"] = json::array(); break;
      default: break;
    }
  }
  // Moved in only after the erasures, so that they affect the entry.
  entry["videoInfo"] = std::move(info);
  return entry;
}

}  // namespace

int AuthorShape::pages(int listing) const {
  const int n = listed(listing);
  // At least one page even with no videos, so page 0 always exists: 25 videos at 10 a page give 3.
  // page_size is never 0 because parse_author clamps p to at least 1.
  return n <= 0 ? 1 : (n + page_size - 1) / page_size;
}

AuthorShape parse_author(std::string_view author_id) {
  AuthorShape a;
  a.author_id = std::string(author_id);
  std::size_t from = 0;
  // Using <= lets a trailing "_" yield one last empty token, which is ignored. A later token
  // overwrites an earlier one for the same field, so "fs500_ferror" ends with the error fault.
  while (from <= author_id.size()) {
    std::size_t end = author_id.find('_', from);
    if (end == std::string_view::npos) end = author_id.size();
    std::string_view t = author_id.substr(from, end - from);
    from = end + 1;
    if (t == "tmix") a.tricky_titles = true;
    else if (t == "tsame") a.same_titles = true;
    else if (t == "sign") a.signed_addresses = true;
    else if (t == "nid") a.long_number_ids = true;
    else if (t == "miss") a.missing_fields = true;
    else if (t == "fnotjson") a.fault = WorksFault::not_json;
    else if (t == "ferror") a.fault = WorksFault::error;
    else if (t == "ftype") a.fault = WorksFault::types;
    else if (t == "ftypelist") a.fault = WorksFault::list_type;
    else if (t.substr(0, 4) == "play") a.play_modes = std::string(t.substr(4));
    else if (auto n = number_after(t, "fstall")) a.fault = WorksFault::stall, a.stall_ms = clamp_int(*n, 0, 3600000);
    else if (auto n = number_after(t, "fs")) a.fault = WorksFault::status, a.fault_status = clamp_int(*n, 100, 999);
    else if (auto n = number_after(t, "dupid")) a.duplicate_id_at = clamp_int(*n, 0, 1 << 30);
    else if (auto n = number_after(t, "mend")) a.mended_from_listing = clamp_int(*n, 0, 1 << 30);
    else if (auto n = number_after(t, "bad")) a.bad_every = clamp_int(*n, 0, 1 << 30);
    else if (auto n = number_after(t, "html")) a.page_every = clamp_int(*n, 0, 1 << 30);
    else if (auto n = number_after(t, "at")) a.fault_from_page = clamp_int(*n, 0, 1 << 30);
    else if (auto n = number_after(t, "new")) a.new_per_listing = clamp_int(*n, 0, 100000);
    else if (auto n = number_after(t, "v")) a.videos = clamp_int(*n, 0, 10000000);
    else if (auto n = number_after(t, "p")) a.page_size = clamp_int(*n, 1, 100000);
    else if (auto n = number_after(t, "d")) a.duration = static_cast<double>(*n);
  }
  return a;
}

std::string author_id_of(std::string_view author_ext) {
  // A plain text search, not a JSON parse. The id ends at the next quote, and a missing key or
  // closing quote gives an empty id.
  constexpr std::string_view key = "\"authorId\":\"";
  auto at = author_ext.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  auto end = author_ext.find('"', at);
  if (end == std::string_view::npos) return {};
  return std::string(author_ext.substr(at, end - at));
}

int page_of_token(std::string_view token) {
  auto at = token.find("\"pn\":");
  // After "pn": the digits may be followed by anything, such as "}", but a bare token must be
  // digits only. "{\"pn\":2}" and "2" give 2, while "2x", "" and negatives give 0.
  std::string_view digits = at == std::string_view::npos ? token : token.substr(at + 5);
  int page = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
  if (ec != std::errc() || page < 0) return 0;
  if (at == std::string_view::npos && end != digits.data() + digits.size()) return 0;
  return page;
}

std::string works_page_json(const AuthorShape& a, int page, const std::string& origin, int listing) {
  json list = json::array();
  const int total = a.listed(listing);
  // With 25 videos, new5 and listing 2, total is 35 and added is 10. Positions 0 to 9 list indices
  // 34 down to 25, and position 10 lists index 0.
  const int added = total - a.videos;  // the newest videos, listed first
  const int first = page * a.page_size;
  // A page at or beyond pages() gets an empty list.
  for (int i = first; i < total && i < first + a.page_size && page < a.pages(listing); ++i) {
    const int index = i < added ? a.videos + added - 1 - i : i - added;
    list.push_back(video_entry(a, index, origin, listing));
  }
  // The last page's next is 0, so hasMore is 0 and the token leads back to page 0.
  const int next = page + 1 < a.pages(listing) ? page + 1 : 0;
  json data = {{"worksList", list}, {"hasMore", next != 0 ? 1 : 0}};
  if (a.fault == WorksFault::types) {
    data["ext"] = next;
  } else if (total > 0) {
    data["ext"] = "{\"pn\":" + std::to_string(next) + "}";
  }
  if (a.fault == WorksFault::list_type) {
    // Keys are the positions as strings, "0", "1" and so on.
    json object = json::object();
    for (std::size_t i = 0; i < list.size(); ++i) object[std::to_string(i)] = list[i];
    data["worksList"] = object;
  }
  json answer = {{"errno", 0}, {"workspage", {{"errno", 0}, {"errmsg", ""}, {"data", data}}}};
  return answer.dump(-1, ' ', /*ensure_ascii=*/false);
}

std::string video_id(int index) {
  char text[16];
  // "1" followed by the index zero-padded to nine digits: 4 gives "1000000004". Even the largest
  // int fits the buffer.
  std::snprintf(text, sizeof text, "1%09d", index);
  return text;
}

}  // namespace kestrano::standin
