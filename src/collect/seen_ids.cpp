#include "collect/seen_ids.h"

#include <algorithm>
#include <cstring>

namespace kestrano {
namespace {

constexpr std::size_t kFirstSlots = 1024;

}  // namespace

std::uint64_t SeenIds::hash_of(std::string_view id) {
  // FNV-1a, then a final mix so that the low bits (the slot) depend on every byte.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : id) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

bool SeenIds::insert(std::string_view id) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hash_of(id);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      slot.generation = generation_;
      slot.hash = hash;
      slot.offset = texts_.size();
      slot.length = id.size();
      texts_.append(id);
      ++count_;
      return true;
    }
    if (slot.hash == hash && slot.length == id.size() &&
        std::memcmp(texts_.data() + slot.offset, id.data(), id.size()) == 0) {
      return false;
    }
  }
}

void SeenIds::clear() {
  // Slots of an older generation count as empty. Only when the counter comes round again must they
  // really be emptied.
  if (++generation_ == 0) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    generation_ = 1;
  }
  texts_.clear();
  count_ = 0;
}

void SeenIds::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max(kFirstSlots, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.generation != generation_) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].generation == generation_) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace kestrano
