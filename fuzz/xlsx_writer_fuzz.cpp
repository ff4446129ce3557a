// The .xlsx writer: a workbook built from the input (sheets with any names,
// numbers of any bits, texts of any bytes, NUL and control characters
// included, Booleans, formats, widths, far-flung cells) is saved, or refused
// with error 1004 where it is given. Every saved file is checked as an
// archive (each part inflates to its size and checksum) whose XML holds only
// what XML 1.0 allows; on a sample of inputs openpyxl reads it back, and
// every value must come back exactly as written.
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    static std::string removeAtExit = pattern;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern;
  }();
  return folder;
}

// Every how many inputs the file is read back by openpyxl: as
// TARVONEL_XLSX_READBACK_EVERY says, else every input that once failed and
// every 10th of the corpus when replayed (the first included), every 500th when fuzzing.
unsigned readBackEvery = 500;

// The reader, run by the system's Python, which has Debian's openpyxl
// (scripts/setup.sh).
std::string ReaderCommand() {
  return std::string(access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3") +
         " '" TARVONEL_XLSX_VALUES "'";
}

// Any bytes from the input: UTF-8 when valid, Windows-1252 otherwise (whose
// first 32 are the control characters); sometimes with an emoji, a
// non-character or an escape-like _x0041_, sometimes repeated.
std::string Text(FuzzInput& in) {
  const uint8_t how = in.Byte();
  std::string piece = in.Text(40);
  if (!text::IsValidUtf8(piece)) piece = text::FromCp1252(piece);
  if (how & 1) piece += "\xF0\x9F\x98\x80";
  if (how & 4) piece.insert(0, std::string(1, '\0'));
  if (how & 8) piece += "_x0041_";
  if (how & 16) piece += "\xEF\xBF\xBE";
  std::string s = piece;
  if (how & 2) {
    const size_t times = 1 + in.Byte() * 40u;
    s.clear();
    for (size_t i = 0; i < times && s.size() < 40000; ++i) s += piece;
  }
  return s;
}

std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Characters XML 1.0 refuses: controls other than tab, line feed and
// carriage return, U+FFFE and U+FFFF; and bytes that are not UTF-8.
void CheckXmlCharacters(const std::string& name, const std::string& xml) {
  Check(text::IsValidUtf8(xml), "a part is UTF-8", name);
  for (size_t i = 0; i < xml.size(); ++i) {
    const auto c = static_cast<unsigned char>(xml[i]);
    Check(c >= 0x20 || c == '\t' || c == '\n' || c == '\r', "no control character in XML",
          name + " at " + std::to_string(i));
    Check(!(c == 0xEF && i + 2 < xml.size() && static_cast<unsigned char>(xml[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(xml[i + 2]) & 0xFE) == 0xBE),
          "no U+FFFE or U+FFFF in XML", name);
  }
}

// The archive: every member listed in the central directory inflates to
// its size and checksum.
void CheckArchive(const std::string& zip) {
  Check(zip.size() >= 22 && Le(zip, zip.size() - 22, 4) == 0x06054b50, "the archive ends with its directory");
  const size_t end = zip.size() - 22;
  const uint32_t count = Le(zip, end + 10, 2);
  size_t at = Le(zip, end + 16, 4);
  Check(count >= 4, "the package has its parts");
  for (uint32_t i = 0; i < count; ++i) {
    Check(at + 46 <= end && Le(zip, at, 4) == 0x02014b50, "a directory entry");
    const uint32_t crc = Le(zip, at + 16, 4), packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
    const uint32_t nameLength = Le(zip, at + 28, 2), local = Le(zip, at + 42, 4);
    const std::string name = zip.substr(at + 46, nameLength);
    at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    Check(local + 30 <= zip.size() && Le(zip, local, 4) == 0x04034b50, "a local header", name);
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    Check(data + packed <= zip.size(), "a member inside the archive", name);
    std::string out(size, '\0');
    z_stream z{};
    Check(inflateInit2(&z, -MAX_WBITS) == Z_OK, "inflate starts");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    z.avail_in = packed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = size;
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    Check(whole, "a member inflates to its size", name);
    Check(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) == crc, "a member's checksum", name);
    CheckXmlCharacters(name, out);
  }
}

void ReadBack(const Workbook& book, const std::string& path) {
  const std::string command = ReaderCommand() + " '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Check(pipe != nullptr, "openpyxl runs");
  // libFuzzer's timer signal interrupts the read (its handlers do not
  // restart calls): read on, or the reader dies writing into a closed pipe.
  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fileno(pipe), buf, sizeof buf);
    if (n > 0) output.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  const int rc = pclose(pipe);
  Check(rc == 0, "openpyxl opens the workbook",
        "status " + std::to_string(rc) + ": " + output.substr(0, 2000));

  std::map<std::tuple<size_t, int32_t, int32_t>, CellValue> expected;
  for (size_t s = 0; s < book.SheetCount(); ++s) {
    const Worksheet& ws = book.Sheet(s);
    for (int32_t r = 0; r < ws.RowCount(); ++r)
      for (int32_t c = 0; c < static_cast<int32_t>(ws.RowCells(r).size()); ++c) {
        CellValue v = ws.Value(r, c);
        if (!std::holds_alternative<std::monostate>(v)) expected[{s, r, c}] = std::move(v);
      }
  }
  size_t seen = 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    if (line.rfind("sheet ", 0) == 0) {
      std::string word, name;
      size_t s;
      f >> word >> s >> name;
      Check(s < book.SheetCount() && name == Hex(book.Sheet(s).Name()), "sheet names read back", line);
      continue;
    }
    size_t s;
    int32_t r, c;
    std::string kind, value;
    f >> s >> r >> c >> kind >> value;
    const auto it = expected.find({s, r, c});
    Check(it != expected.end(), "no value appears that was not written", line);
    const CellValue& want = it->second;
    bool same = false;
    if (const auto* d = std::get_if<double>(&want)) same = kind == "number" && std::strtod(value.c_str(), nullptr) == *d;
    if (const auto* t = std::get_if<std::string>(&want)) same = kind == "text" && value == Hex(*t);
    if (const auto* b = std::get_if<bool>(&want)) same = kind == "bool" && value == (*b ? "1" : "0");
    Check(same, "a written value reads back", line.substr(0, 300));
    ++seen;
  }
  Check(seen == expected.size(), "every written value reads back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string program = (*argv)[0];
  if (program.find("replay_") != std::string::npos) {
    readBackEvery = 10;
    for (int i = 1; i < *argc; ++i)
      if (std::string((*argv)[i]).find("/crashes/") != std::string::npos) readBackEvery = 1;
  }
  if (const char* v = std::getenv("TARVONEL_XLSX_READBACK_EVERY"); v && std::atoi(v) > 0)
    readBackEvery = static_cast<unsigned>(std::atoi(v));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Workbook book;
  try {
    const size_t sheets = 1 + in.Byte() % 3;
    for (size_t s = 0; s < sheets; ++s) {
      std::string name = (in.Byte() & 1) ? in.Text(40) : "Folha" + std::to_string(s + 1);
      if (!text::IsValidUtf8(name)) name = text::FromCp1252(name);
      try {
        book.AddSheet(name);
      } catch (const Error&) {
        // refused where given: control characters, quotes at its ends, ...
        book.AddSheet("Folha" + std::to_string(s + 1) + "_");
      }
    }
    static const char* const kFormats[] = {"General", "0.00", "#,##0.00", "dd-mm-yyyy", "@", "0%",
                                           "m/d/yy h:mm", "\"€\" #,##0.00;[Red]-#,##0.00"};
    for (int op = 0; op < 64 && !in.Empty(); ++op) {
      Worksheet& ws = book.Sheet(in.Byte() % book.SheetCount());
      const uint8_t what = in.Byte();
      const int32_t row = (what & 0x80) ? static_cast<int32_t>(in.Raw<uint16_t>()) * 16 : in.Byte() % 32;
      const int32_t col = (what & 0x40) ? static_cast<int32_t>(in.Raw<uint16_t>() % kMaxColumns) : in.Byte() % 8;
      try {
        switch (what % 12) {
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
          case 9: ws.AutoFitColumn(col); break;
          case 10: ws.SetColumnNumberFormat(col, kFormats[in.Byte() % 8]); break;
          default: ws.Select(row, col); break;
        }
      } catch (const Error&) {
        // outside the sheet, too long, not a finite number, a format no
        // file can hold: refused where given
      }
    }
  } catch (const Error&) {
    return 0;
  }

  static unsigned count = 0;
  const std::string path = Folder() + "/Mapa.xlsx";
  try {
    book.SaveXlsx(path);
  } catch (const Error& e) {
    Broken("a workbook the model took is saved", e.Description());
  }
  std::ifstream file(path, std::ios::binary);
  CheckArchive(std::string(std::istreambuf_iterator<char>(file), {}));
  // openpyxl reads whole rows: far-flung cells would take it seconds.
  size_t cells = 0;
  for (size_t s = 0; s < book.SheetCount(); ++s)
    cells += static_cast<size_t>(book.Sheet(s).RowCount()) * static_cast<size_t>(book.Sheet(s).ColumnCount());
  if (count++ % readBackEvery == 0 && cells <= 20000) ReadBack(book, path);
  return 0;
}
