#pragma once
// What `list` and `library` print on stdout: records of named fields, in one of four formats.

#include <ostream>
#include <string>
#include <vector>

namespace kestrano {

enum class OutputFormat {
  table,  // aligned columns for a person at a terminal, by display width
  tsv,    // one line per record, tabs between fields; tab, newline and backslash inside a field escaped
  csv,    // RFC 4180: CR LF line ends, a field quoted when it holds a comma, quote, CR or LF
  json,   // one array of objects
};

struct RecordTable {
  struct Column {
    std::string key;      // the JSON member name, also the tsv and csv heading
    std::string heading;  // the table's heading
    bool number = false;  // a JSON number, right-aligned in the table
  };
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // UTF-8, one field per column
};

void write_records(std::ostream& out, const RecordTable& records, OutputFormat format);

}  // namespace kestrano
