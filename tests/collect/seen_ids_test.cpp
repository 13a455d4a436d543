// The page reader's id set: a repeat is found however many ids came before it and across growth, ids
// that share a beginning stay apart, and a cleared set knows no id but keeps working.

#include <gtest/gtest.h>

#include <string>

#include "collect/seen_ids.h"

namespace kestrano {
namespace {

TEST(SeenIds, RepeatsAreFoundAndOnlyThey) {
  SeenIds ids;
  for (const char* id : {"1", "12", "123", "", "21"}) EXPECT_TRUE(ids.insert(id)) << id;
  for (const char* id : {"12", "", "1", "21", "123"}) EXPECT_FALSE(ids.insert(id)) << id;
  EXPECT_TRUE(ids.insert("2"));
  EXPECT_EQ(ids.size(), 6u);
}

TEST(SeenIds, ManyIdsThroughSeveralGrowthsAndClears) {
  SeenIds ids;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round a different number, so that a cleared set is filled past and short of its old size.
    const int n = 3000 + round * 2500;
    for (int k = 0; k < n; ++k) ASSERT_TRUE(ids.insert("1" + std::to_string(1000000000 + k)));
    for (int k = 0; k < n; ++k) ASSERT_FALSE(ids.insert("1" + std::to_string(1000000000 + k)));
    EXPECT_TRUE(ids.insert("0"));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(n) + 1);
    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
  }
  EXPECT_TRUE(ids.insert("11000000000"));
  EXPECT_FALSE(ids.insert("11000000000"));
}

}  // namespace
}  // namespace kestrano
