#pragma once
// A set of video ids filled through the entries of an earlier set of them. A collection reads about as
// many ids as the one before it; taking over the old entries (and their texts' memory) spares an
// allocation for each new id and, more to the point, the freeing of the old ones: ten thousand of them
// took one to two milliseconds at the start of a collection, where a user waits.

#include <set>
#include <utility>

#include "text/codepage.h"

namespace kestrano {

class IdRecycler {
 public:
  // From now on `ids` is filled only through insert; its former contents serve as spare entries.
  explicit IdRecycler(std::set<Text>& ids) : ids_(ids) { spare_.swap(ids_); }

  // False when the id is in the set already.
  bool insert(const Text& id) {
    if (spare_.empty()) return ids_.insert(id).second;
    auto entry = spare_.extract(spare_.begin());
    entry.value() = id;
    return ids_.insert(std::move(entry)).inserted;
  }

 private:
  std::set<Text>& ids_;
  std::set<Text> spare_;  // what is left of it goes with the recycler
};

}  // namespace kestrano
