#include "collect/works_collector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "collect/collection_globals.h"
#include "collect/row_writer.h"
#include "collect/share_link.h"
#include "download/thread_launch.h"
#include "text/codepage.h"
#include "web/encoding.h"

namespace kestrano {
namespace {

const Text kTitle = "温馨提示"_t;

// Full-width digits, signs and the ideographic space count as their ASCII forms.
Text to_ascii_forms(const Text& text) {
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_lead_byte(c) && i + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xA3 && t >= 0xB0 && t <= 0xB9) {
        out += static_cast<char>('0' + (t - 0xB0));
      } else if (c == 0xA3 && t == 0xAB) {
        out += '+';
      } else if (c == 0xA3 && t == 0xAD) {
        out += '-';
      } else if (c == 0xA1 && t == 0xA1) {
        out += ' ';
      } else {
        out += text.substr(i, 2);
      }
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends one video's row to the page's batch, which the row writer hands to the list in one call (the
// list numbers the row and scrolls to it). The row takes the fields over. The hidden cells carry what
// the download knows the video by in the folder's library.
void add_video_row(std::vector<std::vector<Text>>& rows, ListedVideo& work, const Text& author_id) {
  std::vector<Text>& row = rows.emplace_back();
  row.reserve(col_author_id + 1);
  row.emplace_back();  // the order number, given by the list
  row.push_back(std::move(work.title));
  row.push_back(std::move(work.publish_time));
  row.push_back(std::move(work.duration));
  row.push_back(base64_encode(work.play_address));
  row.emplace_back();  // the status
  row.push_back(work.id_exact ? std::move(work.video_id) : Text());
  row.push_back(author_id);
}

}  // namespace

Text caption_start() { return "提取视频"_t; }
Text caption_stop() { return "停止提取"_t; }

int parse_duration_limit(const Text& text) {
  const Text ascii = to_ascii_forms(text);
  std::size_t i = 0;
  while (i < ascii.size() && is_blank(ascii[i])) ++i;
  bool negative = false;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
  // Enter can send the box before it is normalised, so the value may be of any length: clamp.
  long long value = 0;
  for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (ascii[i] - '0'), 1LL << 32);
  }
  if (negative) value = -value;
  value = std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return static_cast<int>(value);
}

WorksCollector::WorksCollector(WindowPort& window, FetcherFactory make_fetcher)
    : window_(window), make_fetcher_(make_fetcher ? std::move(make_fetcher) : make_service_fetcher) {}

WorksCollector::~WorksCollector() { shutdown(std::chrono::seconds(5)); }

bool WorksCollector::running() const { return alive_.load(); }

bool WorksCollector::should_abort() const {
  return g_stop_requested.load() == 1 || shutting_down_.load() || window_.closing();
}

void WorksCollector::join_previous() {
  while (alive_.load() && !shutting_down_.load() && !window_.closing()) {
    window_.wait_pumping(std::chrono::milliseconds(20));
  }
  if (!alive_.load() && thread_.joinable()) thread_.join();
}

void WorksCollector::on_extract_button_click() {
  if (window_.control_text(Control::extract_button) != caption_start()) {
    g_stop_requested = 1;  // the collector's request aborts at once and it ends by itself
    window_.set_control_text(Control::extract_button, caption_start());
    return;
  }
  // An earlier collector may still be ending after a stop; it must not write into the new collection.
  if (waiting_for_previous_) return;  // a click that arrived while we wait below
  waiting_for_previous_ = true;
  join_previous();
  waiting_for_previous_ = false;
  if (alive_.load() || shutting_down_.load()) return;

  g_stop_requested = 0;
  if (window_.control_text(Control::author_link).empty()) {
    window_.message_box("输入采集的作者链接，手机端点击作者主页，点击分享，点击复制链接"_t, kTitle);
    return;
  }
  // The caption changes before the thread starts, so an immediate end of the collection (a refused
  // link) sets it back after this, not before.
  window_.set_control_text(Control::extract_button, caption_stop());
  // Made here, where memory is at hand: on the new thread its first allocations took up to a
  // millisecond, and the first request waited for them.
  std::unique_ptr<PageFetcher> fetcher = make_fetcher_([this] { return should_abort(); });
  alive_ = true;
  thread_ = std::thread([this, fetcher = std::move(fetcher)]() mutable {
    collector_thread(std::move(fetcher));
    alive_ = false;
  });
}

bool WorksCollector::shutdown(std::chrono::milliseconds limit) {
  shutting_down_ = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (alive_.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (alive_.load()) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

void WorksCollector::collector_thread(std::unique_ptr<PageFetcher> fetcher) {
  name_this_thread("kestrano-works");
  const Text link = window_.control_text(Control::author_link);
  const std::optional<Text> author_ext = parse_share_link(link);
  if (!author_ext) {
    window_.message_box("链接格式错误！或接口已更新！"_t, kTitle);
    window_.set_control_text(Control::extract_button, caption_start());
    return;
  }
  int max_seconds = 0;
  if (window_.is_checked(Control::duration_check)) {
    max_seconds = parse_duration_limit(window_.control_text(Control::duration_box));
  }
  collect_works(*fetcher, *author_ext, max_seconds);
}

void WorksCollector::collect_works(PageFetcher& fetcher, const Text& author_ext, int max_seconds) {
  RowWriter table(window_);
  window_.delete_all_rows();
  g_end_reached = 0;
  const Text author_id = author_id_of(author_ext);
  const ListEnd end = collect_works_list(
      fetcher, {author_ext, max_seconds}, [this] { return should_abort(); }, *g_seen_video_ids,
      [this, &table, &author_id](std::vector<ListedVideo> videos) {
        std::vector<std::vector<Text>> rows;
        rows.reserve(videos.size());
        for (ListedVideo& video : videos) add_video_row(rows, video, author_id);
        table.write(std::move(rows));
        window_.pump_if_input();
      });
  table.flush();  // every row is in the list before the message and the caption say the collection ended
  if (end == ListEnd::failed && !should_abort()) window_.message_box("获取作品列表失败，采集已停止！"_t, kTitle);
  window_.set_control_text(Control::extract_button, caption_start());
}

}  // namespace kestrano
