#pragma once
// What `list` and `library` print on stdout: records of named fields, in one of four formats.

#include <ostream>
#include <string>
#include <vector>

namespace kestrano {

enum class OutputFormat {
  table,  // aligned columns for a person at a terminal, by display width; one line per record
  tsv,    // one line per record, tabs between fields; tab, newline and backslash inside a field escaped
  csv,    // RFC 4180: CR LF line ends, a field quoted when it holds a comma, quote, CR or LF
  json,   // one array of objects
};

struct RecordTable {
  struct Column {
    std::string key;      // the JSON member name, also the tsv and csv heading
    std::string heading;  // the table's heading
    bool number = false;  // a JSON number, right-aligned in the table
    bool shrinks = false; // the table may cut it (ending in "…") to fit its width
  };
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // UTF-8, one field per column
};

// `table_width`: the columns the table may take (the terminal's), 0 for no limit. A table shows a control
// character (a line break, a tab) as a space, so a record stays on its line; the other formats keep
// every field exactly.
void write_records(std::ostream& out, const RecordTable& records, OutputFormat format, int table_width = 0);

}  // namespace kestrano
