// The output formats' own rules, on fields the stand-in's titles do not hold: separators, quotes and
// line breaks inside fields, and the display widths the table is aligned by.
#include "cli/record_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/display_width.h"

using namespace kestrano;

namespace {

RecordTable one_record(const std::string& field) {
  RecordTable t;
  t.columns = {{"n", "#", true}, {"text", "text", false}};
  t.rows = {{"7", field}};
  return t;
}

std::string written(const RecordTable& t, OutputFormat format) {
  std::ostringstream out;
  write_records(out, t, format);
  return out.str();
}

}  // namespace

TEST(RecordTable, FieldsWithSeparatorsQuotesAndLineBreaks) {
  const struct {
    std::string field, csv, tsv, json;
  } cases[] = {
      {"plain", "plain", "plain", R"("plain")"},
      {"a,b", R"("a,b")", "a,b", R"("a,b")"},
      {R"(say "hi")", R"("say ""hi""")", R"(say "hi")", R"("say \"hi\"")"},
      {"two\r\nlines", "\"two\r\nlines\"", R"(two\r\nlines)", R"("two\r\nlines")"},
      {"tab\there \\", "tab\there \\", R"(tab\there \\)", R"("tab\there \\")"},
      {"", "", "", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(written(one_record(c.field), OutputFormat::csv), "n,text\r\n7," + c.csv + "\r\n");
    EXPECT_EQ(written(one_record(c.field), OutputFormat::tsv), "n\ttext\n7\t" + c.tsv + "\n");
    EXPECT_NE(written(one_record(c.field), OutputFormat::json).find("\"text\": " + c.json), std::string::npos);
  }
  EXPECT_EQ(written(RecordTable{{{"n", "#", true}}, {}}, OutputFormat::json), "[]\n");
  EXPECT_NE(written(one_record("x"), OutputFormat::json).find("\"n\": 7"), std::string::npos);
}

TEST(RecordTable, DisplayWidths) {
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"abc", 3},           {"标题：测试？", 12},  {"Ｆｕｌｌ", 8},     {"e\u0301", 1},  // a combining accent
      {"春天的故事🌸", 12}, {"한국어", 6},        {"Straße ①", 8},    {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
  EXPECT_EQ(cut_to_width("标题：测试？", 7), "标题：…");
  EXPECT_EQ(cut_to_width("abc", 3), "abc");
}

TEST(RecordTable, TableColumnsLineUpByDisplayWidth) {
  RecordTable t;
  t.columns = {{"n", "#", true}, {"title", "title", false}, {"id", "id", false}};
  t.rows = {{"1", "标题", "a"}, {"10", "ab", "b"}};
  EXPECT_EQ(written(t, OutputFormat::table),
            " #  title  id\n"
            " 1  标题   a\n"
            "10  ab     b\n");
}

// A table is for reading at a terminal: a record stays on one line, and a title too wide for the
// terminal is cut rather than wrapping every line; the other formats keep the field whole.
TEST(RecordTable, TableRecordsStayOnOneLineAndFitTheTerminal) {
  RecordTable t;
  t.columns = {{"n", "#", true}, {"title", "title", false, true}, {"id", "id", false}};
  t.rows = {{"1", "两行\r\n标题\t!", "a"}, {"2", "很长很长很长很长很长的标题", "b"}};
  EXPECT_EQ(written(t, OutputFormat::table),
            "#  title                       id\n"
            "1  两行  标题 !                a\n"
            "2  很长很长很长很长很长的标题  b\n");
  std::ostringstream narrow;
  write_records(narrow, t, OutputFormat::table, 22);  // the last column may run past the edge
  EXPECT_EQ(narrow.str(),
            "#  title              id\n"
            "1  两行  标题 !       a\n"
            "2  很长很长很长很长…  b\n");
  EXPECT_NE(written(t, OutputFormat::tsv).find("很长很长很长很长很长的标题"), std::string::npos);
}
