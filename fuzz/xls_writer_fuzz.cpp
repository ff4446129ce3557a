// The .xls writer: a workbook built from the input (sheets, numbers, texts
// of any characters and lengths, Booleans, formats, widths) is saved or
// refused with error 1004; a saved one is, on a sample of inputs, read back
// by xlrd, and every value must come back as written.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "backends/spreadsheet/workbook.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz_input.h"

using namespace tarvonel;
using namespace tarvonel::spreadsheet;
using namespace tarvonel::fuzz;

namespace {

std::string Folder() {
  static const std::string folder = [] {
    const char* shm = "/dev/shm";
    std::string pattern = std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/tarvonel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // atexit takes a plain function, so the lambda cannot capture the path; it is kept in a static
    // the lambda can read, and the folder is removed when the process exits.
    static std::string removeAtExit = pattern;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern;
  }();
  return folder;
}

// Every how many inputs the file is read back (TARVONEL_XLS_READBACK_EVERY;
// 1 reads every input back, as the replay test does).
unsigned ReadBackEvery() {
  // Read once per process; an unset, zero, negative or non-numeric value makes atoi give 0 or
  // less, which falls back to every 2000th input.
  static const unsigned every = [] {
    const char* v = std::getenv("TARVONEL_XLS_READBACK_EVERY");
    return v && std::atoi(v) > 0 ? static_cast<unsigned>(std::atoi(v)) : 2000u;
  }();
  return every;
}

// A text from the input: UTF-8 when valid (emoji and all), Windows-1252
// otherwise; sometimes repeated to run over a record's length.
std::string Text(FuzzInput& in) {
  // Bit 0 of how adds an emoji and bit 1 repeats the piece 1 to 10201 times (1 + byte × 40),
  // stopping once the text reaches 40000 bytes, so it may pass that by less than one piece.
  const uint8_t how = in.Byte();
  std::string piece = in.Text(40);
  if (!text::IsValidUtf8(piece)) piece = text::FromCp1252(piece);
  if (how & 1) piece += "\xF0\x9F\x98\x80";  // an emoji: a surrogate pair in UTF-16
  std::string s = piece;
  if (how & 2) {
    const size_t times = 1 + in.Byte() * 40u;
    s.clear();
    for (size_t i = 0; i < times && s.size() < 40000; ++i) s += piece;
  }
  return s;
}

// Two lowercase hex digits per byte (é in UTF-8, C3 A9, becomes "c3a9"), so texts and sheet names
// are compared byte for byte with the reader's output, whatever characters they hold.
std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Runs the reader script on the saved file, lists every number, text and Boolean the model holds
// as a "kind value" line keyed by sheet, row and column, and requires the reader's lines to match
// them exactly, with none missing and none extra.
void ReadBack(const Workbook& book, const std::string& path) {
  const std::string command = TARVONEL_XLS_PYTHON " '" TARVONEL_XLS_VALUES "' '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Check(pipe != nullptr, "xlrd runs");
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  const int rc = pclose(pipe);
  // A failing reader reports at most the first 2000 characters of what it printed.
  Check(rc == 0, "xlrd opens the workbook", output.substr(0, 2000));

  std::map<std::tuple<size_t, int32_t, int32_t>, std::string> expected;
  for (size_t s = 0; s < book.SheetCount(); ++s) {
    const Worksheet& ws = book.Sheet(s);
    for (int32_t r = 0; r < ws.RowCount(); ++r)
      for (int32_t c = 0; c < static_cast<int32_t>(ws.RowCells(r).size()); ++c) {
        const CellValue v = ws.Value(r, c);
        std::string line;
        if (const auto* d = std::get_if<double>(&v)) {
          char num[64];
          // %.17g is used on both sides, so any double that comes back unchanged is spelled the
          // same however the reader printed it.
          std::snprintf(num, sizeof num, "%.17g", *d);
          line = "number " + std::string(num);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
          line = "text " + Hex(*t);
        } else if (const auto* b = std::get_if<bool>(&v)) {
          line = std::string("bool ") + (*b ? "1" : "0");
        } else {
          continue;
        }
        expected[{s, r, c}] = line;
      }
  }
  std::map<std::tuple<size_t, int32_t, int32_t>, std::string> seen;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Lines beginning "sheet " carry a sheet's index and hex name; every other line is "sheet row
    // column kind value".
    if (line.rfind("sheet ", 0) == 0) {
      std::istringstream f(line.substr(6));
      size_t s;
      std::string name;
      f >> s >> name;
      Check(s < book.SheetCount() && name == Hex(book.Sheet(s).Name()), "sheet names read back", line);
      continue;
    }
    std::istringstream f(line);
    size_t s;
    int32_t r, c;
    std::string kind, value;
    f >> s >> r >> c >> kind >> value;
    if (kind == "number") {
      char num[64];
      std::snprintf(num, sizeof num, "%.17g", std::strtod(value.c_str(), nullptr));
      value = num;
    }
    seen[{s, r, c}] = kind + " " + value;
  }
  // With every expected cell found, equal map sizes at the end show that the reader saw no cell
  // that was not written.
  for (const auto& [at, want] : expected) {
    const auto it = seen.find(at);
    Check(it != seen.end() && it->second == want, "a written value reads back",
          "sheet " + std::to_string(std::get<0>(at)) + " row " + std::to_string(std::get<1>(at)) + " col " +
              std::to_string(std::get<2>(at)) + ": wrote " + want.substr(0, 200) + " read " +
              (it == seen.end() ? std::string("nothing") : it->second.substr(0, 200)));
  }
  Check(seen.size() == expected.size(), "no value appears that was not written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Workbook book;
  try {
    const size_t sheets = 1 + in.Byte() % 3;
    for (size_t s = 0; s < sheets; ++s) {
      // An odd byte takes the name from the input; a name AddSheet refuses is replaced by FolhaN_,
      // and if that too is refused the input ends below.
      std::string name = (in.Byte() & 1) ? in.Text(40) : "Folha" + std::to_string(s + 1);
      if (!text::IsValidUtf8(name)) name = text::FromCp1252(name);
      try {
        book.AddSheet(name);
      } catch (const Error&) {
        book.AddSheet("Folha" + std::to_string(s + 1) + "_");
      }
    }
    static const char* const kFormats[] = {"General", "0.00", "#,##0.00", "dd-mm-yyyy", "@", "0%",
                                           "m/d/yy h:mm", "\"€\" #,##0.00;[Red]-#,##0.00"};
    // At most 64 operations, fewer when the input runs out.
    for (int op = 0; op < 64 && !in.Empty(); ++op) {
      Worksheet& ws = book.Sheet(in.Byte() % book.SheetCount());
      const uint8_t what = in.Byte();
      // Bit 7 spreads rows up to 131070 (even rows only) and bit 6 spreads columns up to 399;
      // otherwise cells stay within 32 rows and 8 columns, so some cells fall outside what can be
      // set or saved.
      const int32_t row = (what & 0x80) ? static_cast<int32_t>(in.Raw<uint16_t>()) * 2 : in.Byte() % 32;
      const int32_t col = (what & 0x40) ? static_cast<int32_t>(in.Raw<uint16_t>() % 400) : in.Byte() % 8;
      try {
        // The same byte that chose the coordinates picks the operation; case 0 takes raw bits, so
        // NaN and infinities reach SetNumber.
        switch (what % 10) {
          case 0: ws.SetNumber(row, col, in.Raw<double>()); break;
          case 1: case 2: ws.SetText(row, col, Text(in)); break;
          case 3: ws.SetBoolean(row, col, in.Byte() & 1); break;
          case 4: ws.ClearValue(row, col); break;
          case 5: {
            const uint8_t f = in.Byte();
            ws.SetNumberFormat(row, col, (f & 0x80) ? Text(in) : kFormats[f % 8]);
            break;
          }
          case 6: ws.SetBold(row, col, in.Byte() & 1); break;
          case 7: ws.SetAlign(row, col, static_cast<Align>(in.Byte() % 4)); break;
          case 8: ws.SetColumnWidth(col, static_cast<double>(in.Byte()) / 2); break;
          default: ws.AutoFitColumn(col); break;
        }
      } catch (const Error&) {
        // outside the sheet, too long, not a finite number: refused, as it should be
      }
    }
  } catch (const Error&) {
    return 0;
  }

  // Counts inputs over the whole process; the pre-increment means with every 2000 the 2000th,
  // 4000th and later inputs are read back, and with 1 every input is.
  static unsigned count = 0;
  const std::string path = Folder() + "/Mapa.xls";
  try {
    book.SaveXls(path);
  } catch (const Error&) {
    return 0;  // beyond the classic limits: refused whole
  }
  // xlrd reads a sheet as whole rows: far-flung cells would take it seconds.
  size_t cells = 0;
  // Cells are counted as rows × columns per sheet, so one value at row 131070 alone exceeds the
  // 20000 limit, while 100 rows × 8 columns (800) stays within it.
  for (size_t s = 0; s < book.SheetCount(); ++s)
    cells += static_cast<size_t>(book.Sheet(s).RowCount()) * static_cast<size_t>(book.Sheet(s).ColumnCount());
  if (++count % ReadBackEvery() == 0 && cells <= 20000) ReadBack(book, path);
  return 0;
}
