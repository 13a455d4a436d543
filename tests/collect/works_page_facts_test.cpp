// A page read the collector's way: converted to code page 936, parsed, read by path.
#include "collect/works_page_facts.h"

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "web/encoding.h"

using namespace kestrano;

namespace {

// The collector's way: converted to code page 936, parsed, read by path.
std::optional<WorksPageFacts> facts_of_document(const std::string& answer, bool& parsed,
                                                std::vector<WorkFields>* works = nullptr) {
  JsonDocument document;
  parsed = document.parse(to_text(convert_charset(to_bytes(answer))));
  if (!parsed) return std::nullopt;
  auto facts = facts_from_document(document);
  if (facts && works) *works = work_fields_from_document(document, facts->count);
  return facts;
}

std::string page(const std::string& list, const std::string& rest = R"(,"ext":"next")") {
  return R"({"workspage":{"errno":0,"data":{"worksList":)" + list + rest + "}}}";
}

}  // namespace

TEST(WorksPageFacts, DocumentGivesCountIdsAndToken) {
  bool parsed = false;
  const auto facts = facts_of_document(
      R"({"workspage":{"data":{"worksList":[{"videoInfo":{"vid":"a"}},{"videoInfo":{"vid":12}},{}],"ext":"tok"}}})", parsed);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->count, 3);
  EXPECT_EQ(facts->ids, (std::vector<Text>{"a", "12", ""}));
  EXPECT_EQ(facts->next_token, "tok");
  // A list that is there but is not an array cannot be read at all.
  EXPECT_FALSE(facts_of_document(page(R"("none")"), parsed).has_value());
  EXPECT_TRUE(parsed);
}

// Ids the answer writes as long numbers keep every digit: two videos whose ids share their first 13
// digits stay two videos. A number that is not whole digits within 64 bits is marked rounded.
TEST(WorksPageFacts, NumericIdsKeepTheirDigits) {
  bool parsed = false;
  const auto facts = facts_of_document(
      page(R"([{"videoInfo":{"vid":7300000000000000123}},{"videoInfo":{"vid":7300000000000000456}},)"
           R"({"videoInfo":{"vid":"7300000000000000123"}},{"videoInfo":{"vid":99999999999999999999}},)"
           R"({"videoInfo":{"vid":12.5}},{"videoInfo":{"vid":-3}},{"videoInfo":{"vid":1234567890123}}])"),
      parsed);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->ids, (std::vector<Text>{"7300000000000000123", "7300000000000000456", "7300000000000000123",
                                           "1e+20", "12.5", "-3", "1234567890123"}));
  EXPECT_EQ(facts->rounded_ids, (std::vector<int>{3, 4, 5}));
}

// Fields of every kind come out as get_text renders them; a title beyond code page 936 keeps "?".
TEST(WorksPageFacts, FieldsAsTheRowShowsThem) {
  bool parsed = false;
  std::vector<WorkFields> works;
  const auto facts = facts_of_document(
      page(R"([{"title":"第一个 Straße","videoInfo":{"vid":"1","publish_time":"2024-01-02","duration":15,)"
           R"("multiClarity":[{"videoPlayUrl":"http://h/1.mp4"}]}},)"
           R"({"title":12.5,"videoInfo":{"vid":"2","duration":"8.5","multiClarity":{"0":{"videoPlayUrl":"x"}}}}])"),
      parsed, &works);
  ASSERT_TRUE(facts.has_value());
  ASSERT_EQ(works.size(), 2u);
  EXPECT_EQ(works[0], (WorkFields{"第一个 Stra?e"_t, "2024-01-02", "15", "http://h/1.mp4"}));
  EXPECT_EQ(works[1], (WorkFields{"12.5", "", "8.5", "x"}));
}
