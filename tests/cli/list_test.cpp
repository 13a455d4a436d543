// kestrano-cli list, the real binary against the stand-in: every format parsed back and compared with
// what the service listed, and the statuses of refused links, broken lists and bad options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "author_shape.h"
#include "cli/display_width.h"
#include "cli_process.h"
#include "standin_server.h"
#include "support/temp_folder.h"
#include "text/codepage.h"

using namespace kestrano;
using namespace kestrano::testing;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every format is expected in this column order: it is the JSON key list, the tsv and csv heading
// row, and the order of expected_rows and of the table's headings.
const std::vector<std::string> kKeys = {"number", "video_id", "title", "publish_time", "duration", "play_address"};

// What the service lists, read from its own pages with another JSON reader; titles as the window shows
// them (through code page 936).
Rows expected_rows(const std::string& author_id, const std::string& origin) {
  const standin::AuthorShape author = standin::parse_author(author_id);
  Rows rows;
  for (int page = 0; page < author.pages(); ++page) {
    // Each page is built again and read with nlohmann rather than the program's own reader, so the
    // expected rows do not share a reading fault with the output they are compared to.
    const auto json = nlohmann::json::parse(standin::works_page_json(author, page, origin));
    for (const auto& work : json["workspage"]["data"]["worksList"]) {
      const auto& info = work["videoInfo"];
      // A value that is not a string becomes its JSON text, for example the number 12.5 becomes
      // "12.5", matching how parse_json reads the output.
      const auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
      // The number counts rows across all pages from 1, not within one page; a work without a
      // title gives an empty title.
      rows.push_back({std::to_string(rows.size() + 1), info["vid"].get<std::string>(),
                      utf8_from_gbk(gbk_from_utf8(work.value("title", ""))), text(info["publish_time"]),
                      text(info["duration"]), info["multiClarity"][0]["videoPlayUrl"].get<std::string>()});
    }
  }
  return rows;
}

// A trailing empty piece is dropped: "a\nb\n" gives {"a", "b"}, "a\n\nb" gives {"a", "", "b"}, and
// "" gives no piece at all.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    out.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

Rows parse_tsv(const std::string& text) {
  Rows rows;
  for (const std::string& line : split(text, "\n")) {
    std::vector<std::string> fields;
    // The appended tab keeps a trailing empty field: "a\t" alone splits to {"a"}, but "a\t\t"
    // gives {"a", ""}. Lines can be split first because fields write their newlines as escapes.
    for (const std::string& raw : split(line + "\t", "\t")) {
      std::string field;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // \t, \n and \r decode to control characters; any other escaped character stands for
        // itself, so a doubled backslash gives one backslash; a backslash at the end of a field is
        // kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
          field += raw[i];
          continue;
        }
        const char c = raw[++i];
        field += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
      }
      fields.push_back(field);
    }
    rows.push_back(fields);
  }
  return rows;
}

// RFC 4180: CR LF between records, quoted fields with doubled quotes.
Rows parse_csv(const std::string& text) {
  // A record is stored only when its CR LF arrives, which opens the next row; after the last
  // record's CR LF that row stays empty and is removed at the end.
  Rows rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, so "a""b" reads as a"b; commas and
      // line breaks there are field text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

Rows parse_json(const std::string& text) {
  Rows rows;
  for (const auto& object : nlohmann::json::parse(text)) {
    std::vector<std::string> row;
    // Fields are read by key in kKeys order, so the output's key order does not matter and extra
    // keys are ignored.
    for (const auto& key : kKeys) row.push_back(object[key].is_string() ? object[key].get<std::string>() : object[key].dump());
    rows.push_back(row);
  }
  return rows;
}

// The table cut at the display columns where the heading's words start; fields lose their padding.
Rows parse_table(const std::string& text) {
  const std::vector<std::string> lines = split(text, "\n");
  // These must be the words of the program's table heading, each preceded by at least two spaces.
  const std::vector<std::string> headings = {"#", "video id", "title", "published", "seconds", "play address"};
  std::vector<int> starts;  // display column of each field's start (the first is right-aligned: 0)
  starts.push_back(0);
  for (std::size_t c = 1; c < headings.size(); ++c) {
    // The byte offset just past the two spaces before a heading is turned into a display column.
    // For a heading "#  video id", "  video id" is found at 1, and the width of "#  " puts the
    // second field at column 3.
    starts.push_back(display_width(lines[0].substr(0, lines[0].find("  " + headings[c]) + 2)));
  }
  Rows rows;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    std::vector<std::string> fields(headings.size());
    int column = 0;
    std::size_t c = 0;
    const std::string& line = lines[l];
    // Stepping by the UTF-8 lead byte keeps each character whole, so display_width measures whole
    // characters and CJK titles count two columns each.
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      const std::string ch = line.substr(i, n);
      while (c + 1 < starts.size() && column >= starts[c + 1]) ++c;
      fields[c] += ch;
      column += display_width(ch);
      i += n;
    }
    for (auto& f : fields) {
      // The padding is not part of the field; the number's is in front, the others' behind.
      while (!f.empty() && f.back() == ' ') f.pop_back();
      while (!f.empty() && f.front() == ' ') f.erase(0, 1);
    }
    rows.push_back(fields);
  }
  return rows;
}

class CliList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin.start()); }
  CliResult list(const std::vector<std::string>& extra, const std::string& author_id) {
    std::vector<std::string> args{"list", share_link(author_id)};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(args, {{"KESTRANO_SERVICE_ORIGIN", standin.origin()}}, scratch.path());
  }
  standin::StandinServer standin;
  TempFolder scratch{"test_cli"};
};

// Titles with CJK, full-width forms, quotes, backslashes, spaces at both ends and characters code
// page 936 lacks; an empty title.
const std::string kAuthor = "v23_p5_tmix";

}  // namespace

TEST_F(CliList, EveryFormatGivesWhatTheServiceListed) {
  const Rows expected = expected_rows(kAuthor, standin.origin());
  ASSERT_EQ(expected.size(), 23u);
  const struct {
    const char* format;
    Rows (*parse)(const std::string&);
  } formats[] = {{"tsv", parse_tsv}, {"csv", parse_csv}, {"json", parse_json}, {"table", parse_table}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    const CliResult r = list({"--format", f.format}, kAuthor);
    EXPECT_EQ(r.status, 0) << r.err;
    Rows rows = f.parse(r.out);
    // Only tsv and csv print a heading row; it must equal kKeys and is removed before the data is
    // compared.
    if (std::string(f.format) == "tsv" || std::string(f.format) == "csv") {
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), kKeys);
      rows.erase(rows.begin());
    }
    if (std::string(f.format) == "table") {
      // Leading and trailing spaces of a title cannot be told from the padding in a table.
      Rows trimmed = expected;
      for (auto& row : trimmed) {
        while (!row[2].empty() && row[2].back() == ' ') row[2].pop_back();
        while (!row[2].empty() && row[2].front() == ' ') row[2].erase(0, 1);
      }
      EXPECT_EQ(rows, trimmed);
    } else {
      EXPECT_EQ(rows, expected);
    }
  }
  // Not on a terminal, the format is tsv.
  EXPECT_EQ(list({}, kAuthor).out, list({"--format", "tsv"}, kAuthor).out);
}

TEST_F(CliList, TheDurationFilterAndTheMessagesStayOffStdout) {
  const CliResult r = list({"--max-seconds", "60", "--format", "json"}, "v25");
  EXPECT_EQ(r.status, 0);
  const Rows rows = parse_json(r.out);
  ASSERT_FALSE(rows.empty());
  // Column 4 is the duration; every listed video must be at most the limit.
  for (const auto& row : rows) EXPECT_LE(std::stod(row[4]), 60.0) << row[1];
  // Fewer than 25 rows shows the filter really removed some videos.
  EXPECT_LT(rows.size(), 25u);
  EXPECT_NE(r.err.find("listed"), std::string::npos);
  // --quiet must leave stderr completely empty, not just without the count.
  EXPECT_EQ(list({"--quiet", "--format", "json"}, "v25").err, "");
}

TEST_F(CliList, RefusedLinksBrokenListsAndBadOptions) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::size_t rows;          // data lines on stdout, the heading included
    const char* err_contains;  // on stderr
  } cases[] = {
      {{"list", "https://quanmin.baidu.com/no/author/here"}, 3, 0, "not an author's share link"},
      {{"list", share_link("v30_fnotjson_at2"), "--format", "tsv"}, 3, 21, "broke off after 20 videos"},
      {{"list", share_link("v8_fs500"), "--format", "tsv"}, 3, 1, "broke off after 0 videos"},
      {{"list", share_link("v0"), "--format", "tsv"}, 3, 1, "broke off"},
      {{"list", share_link("v8"), "--format", "xml"}, 2, 0, "--format"},
      {{"list", share_link("v8"), "--max-seconds", "-1"}, 2, 0, "--max-seconds"},
      {{"list"}, 2, 0, "LINK"},
      {{}, 2, 0, "subcommand"},
      {{"fetch", share_link("v8")}, 2, 0, "fetch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args.back());
    const CliResult r = run_cli(c.args, {{"KESTRANO_SERVICE_ORIGIN", standin.origin()}}, scratch.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // split drops the final empty piece, so this counts lines: "broke off after 20 videos" gives
    // the heading plus 20 rows, 21, and "after 0 videos" only the heading, 1.
    EXPECT_EQ(split(r.out, "\n").size(), c.rows) << r.out;
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
  }
}

TEST_F(CliList, VersionAndHelp) {
  const CliResult version = run_cli({"--version"}, {}, scratch.path());
  EXPECT_EQ(version.status, 0);
  // KESTRANO_VERSION is a string literal joined at compile time, so the version line must match
  // exactly, newline included.
  EXPECT_EQ(version.out, "kestrano-cli " KESTRANO_VERSION "\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"list", "--help"}}) {
    const CliResult help = run_cli(args, {}, scratch.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kestrano-cli"), std::string::npos);
  }
  EXPECT_NE(run_cli({"list", "--help"}, {}, scratch.path()).out.find("Examples:"), std::string::npos);
}
