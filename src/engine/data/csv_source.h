// Tables read from CSV files (a spreadsheet's export) instead of a database:
// a header row naming the columns, then one record per row.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/data_source.h"
#include "engine/template/template.h"

namespace tarvonel::engine {

struct CsvData {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // UTF-8, as many fields as the header
  std::vector<int> lines;                      // the line each row starts on
  char separator = ',';
  std::string encoding;  // "utf-8" or "cp1252", as read
};

// Parses CSV bytes (RFC 4180: fields in double quotes may hold the
// separator, doubled quotes and line breaks). The separator and the encoding
// are found when `def` leaves them open: the separator that the header line
// holds most of (",", ";" or tab); UTF-8 when the bytes are valid UTF-8 or
// begin with its byte-order mark, else Windows-1252. Blank lines are skipped.
// Raises err::kDatabase naming `name` and the line for a row with another
// number of fields than the header, a quote left open, bytes that are not of
// the stated encoding, a NUL byte, or a header with an empty or repeated name.
CsvData ParseCsv(std::string_view bytes, const CsvSourceDef& def, const std::string& name);

// The file of a CSV table: `file` taken beside the template (`templateFile`)
// when relative. A relative name may not climb out with "..". Raises
// err::kDatabase for a name that is not allowed (not ending in .csv, .txt
// or .tsv) or not a regular file, kFileNotFound when it does not exist.
std::string CsvPath(const std::string& templateFile, const std::string& file);

// Reads the file at `path` (see CsvPath) and parses it.
CsvData ReadCsvFile(const std::string& path, const CsvSourceDef& def);

// A session whose tables are the template's CSV tables, each read from its
// file (or from the file its parameter names) into an in-memory database, so
// that the report's one query (links, selections, order) runs on them as on
// any database. Stated number and date columns are converted here; a value
// that does not convert raises err::kDatabase naming its line and column, and
// so does a column that the template uses and the file lacks.
std::unique_ptr<QuerySession> OpenCsvSession(const Template& t, const ParameterValues& values);

}  // namespace tarvonel::engine
