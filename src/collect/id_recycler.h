#pragma once
// A set of video ids filled through the entries of an earlier set of them. A collection reads about as
// many ids as the one before it; taking over the old entries (and their texts' memory) spares an
// allocation for each new id and, more to the point, the freeing of the old ones: ten thousand of them
// took one to two milliseconds, at the start or the end of a collection, where a user waits.

#include <utility>

#include "text/codepage.h"

namespace kestrano {

// `Set` is a node-based set of Text (std::set or std::unordered_set).
template <typename Set>
class IdRecycler {
 public:
  // From now on `ids` is filled only through insert; its former contents serve as spare entries.
  explicit IdRecycler(Set& ids) : ids_(ids) { spare_.swap(ids_); }

  // False when the id is in the set already.
  bool insert(const Text& id) {
    if (spare_.empty()) return ids_.insert(id).second;
    auto entry = spare_.extract(spare_.begin());
    entry.value() = id;
    return ids_.insert(std::move(entry)).inserted;
  }

 private:
  Set& ids_;
  Set spare_;  // what is left of it goes with the recycler
};

}  // namespace kestrano
