/*
 * Writes a RecordTable to a stream as an aligned table, TSV, CSV or JSON. The table aligns columns
 * by display width, right-aligns number columns and narrows shrinkable columns to fit the
 * terminal. TSV escapes control characters, and CSV quotes fields and ends lines with CRLF; both
 * start with a line of column keys, while the table starts with headings. JSON writes an array of
 * objects keyed by column key, with number columns as integers where they fit.
 */
#include "cli/record_table.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/display_width.h"

namespace kestrano {
namespace {

std::string on_one_line(const std::string& field) {
  std::string out = field;
  for (char& c : out) {
    // Each control byte becomes one space; UTF-8 multibyte bytes are 0x80 or above and pass
    // unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

void write_table(std::ostream& out, const RecordTable& records, int table_width) {
  const std::size_t n = records.columns.size();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.rows.size());
  for (const auto& row : records.rows) {
    std::vector<std::string>& shown = rows.emplace_back();
    for (const std::string& field : row) shown.push_back(on_one_line(field));
  }
  std::vector<int> widths(n, 0);
  for (std::size_t c = 0; c < n; ++c) widths[c] = display_width(records.columns[c].heading);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], display_width(row[c]));
  }
  // A table wider than the terminal wraps every line; the columns that may shrink give up the excess,
  // down to a width that still shows the start of each field. The last column is left out of the count:
  // running past the edge there wraps only its own end, and it holds what must stay whole (an address).
  if (table_width > 0 && n > 1) {
    // Two gap columns per pair of columns. With widths 10, 40 and 30, total is 2*2 + 10 + 40 = 54,
    // the last column left out.
    int total = 2 * static_cast<int>(n - 1);
    for (std::size_t c = 0; c + 1 < n; ++c) total += widths[c];
    constexpr int kNarrowest = 12;
    for (std::size_t c = 0; c + 1 < n && total > table_width; ++c) {
      if (!records.columns[c].shrinks || widths[c] <= kNarrowest) continue;
      // Takes only the excess still left: with table_width 40 and total 54, a shrinking column of
      // 40 drops to max(12, 26) = 26 and total becomes 40. A column that cannot give all of it
      // leaves the rest to the next.
      const int narrower = std::max(kNarrowest, widths[c] - (total - table_width));
      total -= widths[c] - narrower;
      widths[c] = narrower;
      for (auto& row : rows) {
        // cut_to_width keeps the "…" inside the new width.
        if (display_width(row[c]) > narrower) row[c] = cut_to_width(row[c], narrower);
      }
    }
  }
  const auto line = [&](const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t c = 0; c < n; ++c) {
      // Padding is counted in display columns, so wide characters align; number columns take it on
      // the left.
      const std::string pad(static_cast<std::size_t>(std::max(0, widths[c] - display_width(fields[c]))), ' ');
      const bool last = c + 1 == n;
      if (records.columns[c].number) {
        text += pad + fields[c];
      } else {
        text += fields[c];
        // The last column gets neither trailing padding nor the gap.
        if (!last) text += pad;
      }
      if (!last) text += "  ";
    }
    out << text << '\n';
  };
  std::vector<std::string> headings;
  for (const auto& column : records.columns) headings.push_back(column.heading);
  line(headings);
  for (const auto& row : rows) line(row);
}

std::string tsv_field(const std::string& field) {
  std::string out;
  for (const char c : field) {
    switch (c) {
      // Escaping keeps one record per line and one field per tab; the backslash is doubled so the
      // escapes can be undone.
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string csv_field(const std::string& field) {
  // Fields without a comma, quote, CR or LF are written bare; others are quoted with inner quotes
  // doubled, so a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

template <typename Field>
void write_delimited(std::ostream& out, const RecordTable& records, char separator, const char* line_end,
                     Field field) {
  const auto line = [&](const std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c) out << separator;
      out << field(fields[c]);
    }
    out << line_end;
  };
  std::vector<std::string> keys;
  for (const auto& column : records.columns) keys.push_back(column.key);
  line(keys);
  for (const auto& row : records.rows) line(row);
}

void write_json(std::ostream& out, const RecordTable& records) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& row : records.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < records.columns.size(); ++c) {
      const auto& column = records.columns[c];
      if (column.number && !row[c].empty() &&
          row[c].find_first_not_of("0123456789") == std::string::npos && row[c].size() < 16) {
        object[column.key] = std::stoll(row[c]);
      } else {
        object[column.key] = row[c];
      }
    }
    array.push_back(std::move(object));
  }
  // Indent 2, non-ASCII kept as is, and invalid UTF-8 replaced with U+FFFD instead of throwing.
  out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace

// table_width 0, as stdout_columns gives for a pipe, turns off narrowing.
void write_records(std::ostream& out, const RecordTable& records, OutputFormat format, int table_width) {
  switch (format) {
    case OutputFormat::table: write_table(out, records, table_width); break;
    case OutputFormat::tsv: write_delimited(out, records, '\t', "\n", tsv_field); break;
    case OutputFormat::csv: write_delimited(out, records, ',', "\r\n", csv_field); break;
    case OutputFormat::json: write_json(out, records); break;
  }
}

}  // namespace kestrano
