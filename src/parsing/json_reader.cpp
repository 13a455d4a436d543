#include "parsing/json_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parsing/json_grammar.h"

namespace kestrano {
namespace {

// Objects up to this size find a repeated name by a linear scan; larger ones keep a hash index while
// they are being read, so an object with a million members still reads in linear time.
constexpr std::size_t kLinearScanMembers = 16;

// Builds the document: the receiver of the whole document's parse.
class Builder {
 public:
  void open(bool object) {
    const std::size_t depth = stack_.size();
    if (members_.size() <= depth) {
      members_.resize(depth + 1);
      elements_.resize(depth + 1);
    }
    Frame f;
    f.object = object;
    stack_.push_back(std::move(f));
  }
  void key(std::string_view name) { stack_.back().key.assign(name); }
  static constexpr bool wants_string() { return true; }
  static constexpr bool wants_number() { return true; }
  void string(std::string&& text, bool /*lone_surrogate*/) { value(JsonValue(std::move(text))); }
  void string(std::string_view text) { value(JsonValue(std::string(text))); }
  void number(double v) { value(JsonValue(v)); }
  // Held as the integer it is: read as a double it is the same number, and its digits stay exact.
  void whole_number(std::uint64_t v) { value(JsonValue(v)); }
  void boolean(bool v) { value(JsonValue(v)); }
  void null() { value(JsonValue(nullptr)); }
  void empty(bool object) { value(object ? JsonValue::object() : JsonValue::array()); }
  void close() { value(close_frame()); }

  JsonValue take() { return std::move(done_); }

 private:
  struct Frame {
    bool object = false;
    std::string key;  // the name read for the next member (objects)
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  void value(JsonValue&& v) {
    if (stack_.empty()) {
      done_ = std::move(v);
    } else {
      attach(std::move(v));
    }
  }

  // A container's members are gathered in a buffer kept for its depth and moved into the container
  // once it closes, at their final count: the buffers keep their capacity from one container to the
  // next, so a page of small objects is not a run of growing and copying vectors.
  JsonValue close_frame() {
    const std::size_t depth = stack_.size() - 1;
    JsonValue value;
    if (stack_.back().object) {
      auto& gathered = members_[depth];
      value = JsonValue::object();
      auto& members = members_of(value);
      members.reserve(gathered.size());
      for (auto& [name, member] : gathered) members.emplace_back(std::move(name), std::move(member));
      gathered.clear();
    } else {
      auto& gathered = elements_[depth];
      value = JsonValue::array();
      auto& elements = value.get_ref<JsonArray&>();
      elements.reserve(gathered.size());
      for (auto& element : gathered) elements.push_back(std::move(element));
      gathered.clear();
    }
    stack_.pop_back();
    return value;
  }

  void attach(JsonValue&& v) {
    const std::size_t depth = stack_.size() - 1;
    Frame& f = stack_.back();
    if (!f.object) {
      elements_[depth].push_back(std::move(v));
      return;
    }
    auto& members = members_[depth];
    // A repeated name keeps its first place and takes the last value, as JSON.parse does.
    if (f.index) {
      auto [it, fresh] = f.index->try_emplace(f.key, members.size());
      if (!fresh) {
        members[it->second].second = std::move(v);
        return;
      }
    } else {
      for (auto& m : members) {
        if (m.first == f.key) {
          m.second = std::move(v);
          return;
        }
      }
    }
    members.emplace_back(std::move(f.key), std::move(v));
    f.key.clear();
    if (!f.index && members.size() >= kLinearScanMembers) {
      f.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i) f.index->emplace(members[i].first, i);
    }
  }

  std::vector<Frame> stack_;
  std::vector<std::vector<std::pair<std::string, JsonValue>>> members_;  // by depth
  std::vector<std::vector<JsonValue>> elements_;                         // by depth
  JsonValue done_;
};

}  // namespace

std::optional<JsonValue> read_json(std::string_view utf8) {
  try {
    Builder builder;
    if (!JsonGrammar<Builder>(utf8, builder).read()) return std::nullopt;
    return builder.take();
  } catch (...) {  // out of memory on a huge answer: report it as unreadable
    return std::nullopt;
  }
}

}  // namespace kestrano
