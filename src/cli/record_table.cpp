#include "cli/record_table.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/display_width.h"

namespace kestrano {
namespace {

void write_table(std::ostream& out, const RecordTable& records) {
  const std::size_t n = records.columns.size();
  std::vector<int> widths(n, 0);
  for (std::size_t c = 0; c < n; ++c) widths[c] = display_width(records.columns[c].heading);
  for (const auto& row : records.rows) {
    for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], display_width(row[c]));
  }
  const auto line = [&](const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t c = 0; c < n; ++c) {
      const std::string pad(static_cast<std::size_t>(widths[c] - display_width(fields[c])), ' ');
      const bool last = c + 1 == n;
      if (records.columns[c].number) {
        text += pad + fields[c];
      } else {
        text += fields[c];
        if (!last) text += pad;
      }
      if (!last) text += "  ";
    }
    out << text << '\n';
  };
  std::vector<std::string> headings;
  for (const auto& column : records.columns) headings.push_back(column.heading);
  line(headings);
  for (const auto& row : records.rows) line(row);
}

std::string tsv_field(const std::string& field) {
  std::string out;
  for (const char c : field) {
    switch (c) {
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
  out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace

void write_records(std::ostream& out, const RecordTable& records, OutputFormat format) {
  switch (format) {
    case OutputFormat::table: write_table(out, records); break;
    case OutputFormat::tsv: write_delimited(out, records, '\t', "\n", tsv_field); break;
    case OutputFormat::csv: write_delimited(out, records, ',', "\r\n", csv_field); break;
    case OutputFormat::json: write_json(out, records); break;
  }
}

}  // namespace kestrano
