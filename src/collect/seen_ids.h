#pragma once
// The ids a page reader has met, for the check that runs on every id of a page before the next page
// is asked for. That check stands between an answer and the next request, so it is kept to about one
// cache line a look: a flat table of hashes with the texts packed in one buffer, instead of a node
// per id (a node-based hash set cost three cache misses and two divisions a look, some 10 us a page).
// Cleared, it keeps its memory for the next collection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrano {

class SeenIds {
 public:
  // Adds the id; false when it was there already.
  bool insert(std::string_view id);
  // Forgets every id and keeps the memory; takes no time whatever the size.
  void clear();
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t offset = 0;  // of the text in texts_
    std::size_t length = 0;
    std::uint32_t generation = 0;  // the slot is in use when this is the set's generation
  };
  static std::uint64_t hash_of(std::string_view id);
  void grow();

  std::vector<Slot> slots_;  // a power of two long, at most half full
  std::string texts_;
  std::size_t count_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace kestrano
