#include "collect/works_page_facts.h"

#include <algorithm>

#include "collect/works_list_paths.h"
#include "parsing/json_number.h"
#include "parsing/json_grammar.h"
#include "parsing/large_text.h"

namespace kestrano {
namespace {

// Where a container stands on the way to the fields the scan reads.
enum class Place {
  other,
  root,
  workspage,
  data,
  list,
  item,
  video_info,
  clarities,  // videoInfo.multiClarity: an array, or an object whose member "0" is the first
  clarity,    // its first entry
};

// The member names the scan follows, told apart once per name instead of at every value.
enum class Name {
  other,
  workspage,
  data,
  ext,
  works_list,
  title,
  video_info,
  vid,
  publish_time,
  duration,
  multi_clarity,
  first,  // "0"
  video_play_url,
};

// The name as the scan follows it at `place`: each place has only a few names that lead on.
Name name_at(Place place, std::string_view name) {
  switch (place) {
    case Place::root: return name == "workspage" ? Name::workspage : Name::other;
    case Place::workspage: return name == "data" ? Name::data : Name::other;
    case Place::data:
      if (name == "ext") return Name::ext;
      return name == "worksList" ? Name::works_list : Name::other;
    case Place::item:
      if (name == "title") return Name::title;
      return name == "videoInfo" ? Name::video_info : Name::other;
    case Place::video_info:
      if (name == "vid") return Name::vid;
      if (name == "publish_time") return Name::publish_time;
      if (name == "duration") return Name::duration;
      return name == "multiClarity" ? Name::multi_clarity : Name::other;
    case Place::clarities: return name == "0" ? Name::first : Name::other;
    case Place::clarity: return name == "videoPlayUrl" ? Name::video_play_url : Name::other;
    default: return Name::other;
  }
}

struct Frame {
  Place place = Place::other;
  std::size_t item = 0;      // the entry of the works list it belongs to (item and below)
  bool array = false;
  std::size_t elements = 0;  // arrays: elements met so far
  Name name = Name::other;   // objects: the name of the member whose value comes next
};

// A value as get_text turns it into text; `unsure` for what the scan does not render (an array, or a
// string that is not valid UTF-8).
struct Value {
  enum class Kind { absent, unsure, string, number, boolean, object } kind = Kind::absent;
  // A string's text: where it stands in the answer when it has no escapes (most do, and the answer
  // outlives the scan), else decoded into `owned` (the grammar's buffer does not last).
  std::string_view in_answer;
  std::string owned;
  bool is_owned = false;
  double number = 0;

  std::string_view text() const { return is_owned ? std::string_view(owned) : in_answer; }

  // Absent again, keeping the owned text's room for the next value.
  void clear() {
    kind = Kind::absent;
    in_answer = {};
    owned.clear();
    is_owned = false;
    number = 0;
  }
};

struct Item {
  Value id, title, publish_time, duration, play_address;
};

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + n >= text.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF)) return false;
    }
    i += n + 1;
  }
  return true;
}

// get_text's rendering of a value that the scan vouches for.
Text text_of(const Value& v) {
  switch (v.kind) {
    case Value::Kind::string: return gbk_from_utf8_large(v.text());
    case Value::Kind::number: return g13_number_text(v.number);
    case Value::Kind::boolean: return v.number != 0 ? "true" : "false";
    case Value::Kind::object: return "[object Object]";
    default: return {};
  }
}

// Follows the scan along workspage.data.ext and, for every entry of workspage.data.worksList, its
// videoInfo.vid and (when rows are wanted) the fields of its row. A name that comes again takes the
// last value, as in the document, so every arrival at one of those places forgets what an earlier
// value there left. It receives the grammar's values directly (see json_grammar.h): the page reader
// scans every answer before it asks for the next page, and the values off those paths, most of a
// page, cost it no more than the grammar's own check.
class PageScan {
 public:
  explicit PageScan(bool rows) : rows_(rows) { items_.reserve(kItemsAtOnce); }

  void open(bool object) {
    Frame frame;
    frame.place = arrive(object ? Arrival::object : Arrival::array, {}, 0);
    frame.item = item_;
    frame.array = !object;
    stack_.push_back(frame);
  }

  void close() { stack_.pop_back(); }

  void empty(bool object) {
    open(object);
    close();
  }

  void key(std::string_view name) {
    Frame& f = stack_.back();
    if (f.place == Place::other) return;  // nothing below it is followed
    f.name = name_at(f.place, name);
    // On its way through code page 936 a name may lose characters (ICU drops the invisible ones it
    // cannot write, such as U+FEFF) and become one of the names followed here.
    if (f.name == Name::other && !ascii(name)) unsure_ = true;
  }

  // Only the strings and numbers that end up in a fact or a field are read out.
  bool wants_string() const { return wanted(); }
  bool wants_number() const { return wanted(); }

  // A string without escapes is a view into the answer; one with them was decoded into a buffer.
  void string(std::string_view text) { arrive(Arrival::string, text, 0); }
  void string(std::string&& text, bool lone_surrogate) {
    arrive(lone_surrogate ? Arrival::joinable_string : Arrival::decoded_string, text, 0);
  }
  void number(double value) { arrive(Arrival::number, {}, value); }
  void boolean(bool value) { arrive(Arrival::boolean, {}, value ? 1 : 0); }
  void null() { arrive(Arrival::null, {}, 0); }

  // The facts are those the document gives (see scan_works_page).
  bool vouches() const {
    return !unsure_ && list_is_array_ && plain(token_) &&
           std::all_of(items_.begin(), items_.end(), [](const Item& item) { return plain(item.id); });
  }

  std::optional<WorksPageFacts> facts() const {
    if (!vouches()) return std::nullopt;
    WorksPageFacts facts;
    facts.count = static_cast<int>(items_.size());
    facts.ids.reserve(items_.size());
    for (const Item& item : items_) facts.ids.emplace_back(item.id.text());
    facts.next_token = token_.text();
    return facts;
  }

  std::optional<std::vector<WorkFields>> fields() const {
    std::vector<WorkFields> works;
    works.reserve(items_.size());
    for (const Item& item : items_) {
      for (const Value* v : {&item.title, &item.publish_time, &item.duration, &item.play_address}) {
        if (v->kind == Value::Kind::unsure) return std::nullopt;
      }
      works.push_back({text_of(item.title), text_of(item.publish_time), text_of(item.duration),
                       text_of(item.play_address)});
    }
    return works;
  }

 private:
  // A joinable string holds a "\u" escape of a lone surrogate. The code page may drop an invisible
  // character between two such escapes in the answer, and the document then reads one character where
  // the answer as it stands has two "?".
  enum class Arrival { object, array, string, decoded_string, joinable_string, number, boolean, null };
  // Room for a page's entries from the start: the service lists twenty a page.
  static constexpr std::size_t kItemsAtOnce = 32;

  // Only a string of printable ASCII reads the same after the answer's way through code page 936.
  static bool plain(const Value& v) { return v.kind == Value::Kind::string && printable_ascii(v.text()); }

  // Whether the next value lands in a fact, or in a field when rows are wanted.
  bool wanted() const {
    if (stack_.empty()) return false;
    const Frame& f = stack_.back();
    switch (f.place) {
      case Place::data: return f.name == Name::ext;
      case Place::item: return rows_ && f.name == Name::title;
      case Place::video_info:
        return f.name == Name::vid || (rows_ && (f.name == Name::publish_time || f.name == Name::duration));
      case Place::clarity: return rows_ && f.name == Name::video_play_url;
      default: return false;
    }
  }

  // Takes the arriving value in place of what `v` held.
  void set(Value& v, Arrival what, std::string_view text, double number) const {
    v.clear();
    switch (what) {
      case Arrival::string:
        v.kind = valid_utf8(text) ? Value::Kind::string : Value::Kind::unsure;
        v.in_answer = text;
        break;
      case Arrival::decoded_string:
        v.kind = valid_utf8(text) ? Value::Kind::string : Value::Kind::unsure;
        v.owned.assign(text);
        v.is_owned = true;
        break;
      case Arrival::number:
        v.kind = Value::Kind::number;
        v.number = number;
        break;
      case Arrival::boolean:
        v.kind = Value::Kind::boolean;
        v.number = number;
        break;
      case Arrival::object: v.kind = Value::Kind::object; break;
      case Arrival::array:
      case Arrival::joinable_string: v.kind = Value::Kind::unsure; break;
      case Arrival::null: break;  // reads as empty text, as an absent value does
    }
  }

  // A field of a row: read only when rows are wanted.
  void field(Value& into, Arrival what, std::string_view text, double number) const {
    if (rows_) set(into, what, text, number);
  }

  // A value arrives at the top frame's current place; returns the place a container opened there has.
  Place arrive(Arrival what, std::string_view text, double number) {
    const bool object = what == Arrival::object;
    if (stack_.empty()) return object ? Place::root : Place::other;
    Frame& parent = stack_.back();
    const Name name = parent.name;
    const std::size_t element = parent.array ? parent.elements++ : 0;
    switch (parent.place) {
      case Place::root:
        if (name != Name::workspage) break;
        forget_data();
        return object ? Place::workspage : Place::other;
      case Place::workspage:
        if (name != Name::data) break;
        forget_data();
        return object ? Place::data : Place::other;
      case Place::data:
        if (name == Name::ext) {
          set(token_, what, text, number);
        } else if (name == Name::works_list) {
          items_.clear();
          list_is_array_ = what == Arrival::array;
          return list_is_array_ ? Place::list : Place::other;
        }
        break;
      case Place::list:
        item_ = items_.size();
        items_.emplace_back();
        return object ? Place::item : Place::other;
      case Place::item: {
        Item& item = items_[parent.item];
        item_ = parent.item;
        if (name == Name::title) {
          field(item.title, what, text, number);
        } else if (name == Name::video_info) {
          // Everything but the title, the only field outside videoInfo, comes from the new one.
          for (Value* v : {&item.id, &item.publish_time, &item.duration, &item.play_address}) v->clear();
          return object ? Place::video_info : Place::other;
        }
        break;
      }
      case Place::video_info: {
        Item& item = items_[parent.item];
        item_ = parent.item;
        if (name == Name::vid) {
          set(item.id, what, text, number);
        } else if (name == Name::publish_time) {
          field(item.publish_time, what, text, number);
        } else if (name == Name::duration) {
          field(item.duration, what, text, number);
        } else if (name == Name::multi_clarity) {
          item.play_address.clear();
          // Only the rows read below it: for the facts alone its names need not be told apart.
          if (rows_ && (what == Arrival::array || object)) return Place::clarities;
        }
        break;
      }
      case Place::clarities: {
        const bool first = parent.array ? element == 0 : name == Name::first;
        if (!first) break;
        item_ = parent.item;
        items_[parent.item].play_address.clear();
        return object ? Place::clarity : Place::other;
      }
      case Place::clarity:
        if (name != Name::video_play_url) break;
        field(items_[parent.item].play_address, what, text, number);
        break;
      case Place::other:
        break;
    }
    return Place::other;
  }

  void forget_data() {
    token_.clear();
    items_.clear();
    list_is_array_ = false;
  }

  const bool rows_;
  std::vector<Frame> stack_;
  std::size_t item_ = 0;  // the entry a container about to open belongs to
  bool list_is_array_ = false;
  bool unsure_ = false;  // a name on the way to the fields is not plain ASCII
  std::vector<Item> items_;
  Value token_;
};

// Runs the grammar over the answer with the scan as its receiver; false when the answer is not JSON
// as it stands (or too large to scan).
bool scan(std::string_view utf8_answer, PageScan& page) {
  try {
    return JsonGrammar<PageScan>(utf8_answer, page).read();
  } catch (...) {
    return false;
  }
}

}  // namespace

std::optional<WorksPageFacts> facts_from_document(const JsonDocument& document) {
  const int list_type = document.type_of(kWorksListPath);
  if (list_type != json_type::array && list_type != json_type::null_or_absent) return std::nullopt;
  WorksPageFacts facts;
  facts.count = document.count(kWorksListPath);
  facts.next_token = document.get_text(kNextPageTokenPath);
  facts.ids.reserve(static_cast<std::size_t>(std::max(facts.count, 0)));
  for (int k = 0; k < facts.count; ++k) {
    const Text path = work_path(k, ".videoInfo.vid");
    facts.ids.push_back(document.get_text(path));
    // "%.13g" writes every digit of an integer up to 13 digits; longer ones come out rounded.
    const Text& id = facts.ids.back();
    if (document.type_of(path) == json_type::number &&
        (id.empty() || id.find_first_not_of("0123456789") != Text::npos)) {
      facts.rounded_ids.push_back(k);
    }
  }
  return facts;
}

std::vector<WorkFields> work_fields_from_document(const JsonDocument& document, int count) {
  std::vector<WorkFields> works;
  for (int k = 0; k < count; ++k) {
    works.push_back({document.get_text(work_path(k, ".title")),
                     document.get_text(work_path(k, ".videoInfo['publish_time']")),
                     document.get_text(work_path(k, ".videoInfo.duration")),
                     document.get_text(work_path(k, ".videoInfo.multiClarity[0].videoPlayUrl"))});
  }
  return works;
}

// Why the answer as it came gives what the document gives: the answer reaches the document converted
// to code page 936 and back to UTF-8, which leaves every ASCII byte as it is and turns every other
// character into other non-ASCII bytes, into "?", or into nothing (an invisible character the code page
// lacks). Outside strings such characters are not JSON as the answer stands, so the scan gives up there.
// Inside strings they are string content either way, so the scan and the parse see the same structure.
// Member names of plain ASCII are the same both ways; a name on the way to the fields that holds
// anything else might turn into one of them, so the scan gives up on it. A string of valid UTF-8 comes
// out of get_text as its characters in code page 936 both ways, since both ways convert the same
// characters one by one; broken UTF-8 may come out differently, so the scan does not vouch for it. (A
// NUL byte, at which the conversion cuts the answer, is never JSON as it stands either.)
std::optional<WorksPageFacts> scan_works_page(std::string_view utf8_answer) {
  PageScan page(false);
  if (!scan(utf8_answer, page)) return std::nullopt;
  return page.facts();
}

std::optional<std::vector<WorkFields>> scan_work_fields(std::string_view utf8_answer) {
  PageScan page(true);
  if (!scan(utf8_answer, page) || !page.vouches()) return std::nullopt;
  return page.fields();
}

}  // namespace kestrano
