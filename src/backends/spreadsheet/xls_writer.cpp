// The classic Excel 97-2003 workbook: a BIFF8 "Workbook" stream inside a
// compound file.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backends/spreadsheet/atomic_file.h"
#include "backends/spreadsheet/compound_file.h"
#include "backends/spreadsheet/number_format.h"
#include "backends/spreadsheet/workbook.h"
#include "core/text.h"

namespace tarvonel::spreadsheet {
namespace {

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kCodePage = 0x0042,
                   kWindow1 = 0x003D, kDateMode = 0x0022, kPrecision = 0x000E, kFont = 0x0031,
                   kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085,
                   kSst = 0x00FC, kExtSst = 0x00FF, kDefColWidth = 0x0055, kColInfo = 0x007D,
                   kDimensions = 0x0200, kRow = 0x0208, kNumber = 0x0203, kLabelSst = 0x00FD,
                   kBoolErr = 0x0205, kBlank = 0x0201, kWindow2 = 0x023E, kSelection = 0x001D;
// Longest body one record may carry. Stream::Record continues a longer body in CONTINUE records,
// and SharedStrings splits its table at this size itself.
constexpr size_t kMaxRecordBody = 8224;
// Cells and COLINFO records add this to the workbook's style index, so style 0 becomes XF 15.
constexpr int kStyleXfCount = 15;  // the built-in style XFs every workbook starts with
// Upper bound on XF records. SaveXls refuses a workbook whose styles plus the 15 style XFs exceed
// it.
constexpr int kMaxXf = 4050;
// Number formats that are not built in are numbered from here, in order of first use among the
// workbook's styles.
constexpr int kFirstCustomFormat = 164;
// The four regular FONT records take indices 0 to 3, so the bold one written after them is
// addressed as 5.
constexpr int kBoldFont = 5;  // font index 4 does not exist in the format

// Builds a record body in little-endian order; each writer appends and returns the body so calls
// chain.
class Body {
 public:
  Body& U8(uint8_t v) { data_.push_back(static_cast<char>(v)); return *this; }
  // Low byte first: 0x0809 is written as 09 08.
  Body& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Body& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // The double's bit pattern is written low 32 bits first, which gives its 8 little-endian bytes
  // whatever the host's byte order.
  Body& F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
  }
  // A string whose characters are one byte each when they all fit in Latin-1.
  Body& Chars(const std::u16string& s, bool wide) {
    // A narrow string keeps only each unit's low byte, so it is right only when IsWide found every
    // unit at most 0xFF.
    for (const char16_t c : s) wide ? U16(c) : U8(static_cast<uint8_t>(c));
    return *this;
  }
  // A 16-bit count of UTF-16 units (not bytes), then a flag byte (1 when wide), then the
  // characters; used for the custom number format codes.
  Body& String16(const std::u16string& s) {
    const bool wide = IsWide(s);
    return U16(static_cast<uint16_t>(s.size())).U8(wide ? 1 : 0).Chars(s, wide);
  }
  // As String16 but with a one-byte count; used for the font name and the sheet names.
  Body& String8(const std::u16string& s) {
    const bool wide = IsWide(s);
    return U8(static_cast<uint8_t>(s.size())).U8(wide ? 1 : 0).Chars(s, wide);
  }
  // Any unit above 0xFF, including either half of a surrogate pair, makes the whole string two
  // bytes per character.
  static bool IsWide(const std::u16string& s) {
    for (const char16_t c : s)
      if (c > 0xFF) return true;
    return false;
  }
  const std::string& Data() const { return data_; }
  size_t Size() const { return data_.size(); }

 private:
  std::string data_;
};

// The bytes of a BIFF stream: records of a 4-byte header (type, body length) and a body, appended
// in call order.
class Stream {
 public:
  // The do-while emits one record even for an empty body, which EOF needs. A 10000-byte body goes
  // out as 8224 bytes under its own type and 1776 under CONTINUE.
  void Record(uint16_t type, std::string_view body) {
    uint16_t t = type;
    do {
      const size_t n = std::min(body.size(), kMaxRecordBody);
      Body head;
      head.U16(t).U16(static_cast<uint16_t>(n));
      data_ += head.Data();
      data_.append(body.substr(0, n));
      body.remove_prefix(n);
      t = kContinue;
    } while (!body.empty());
  }
  void Record(uint16_t type, const Body& body) { Record(type, std::string_view(body.Data())); }
  size_t Size() const { return data_.size(); }
  // Mutable so SaveXls can patch the BOUNDSHEET offsets and move the bytes out.
  std::string& Data() { return data_; }

 private:
  std::string data_;
};

// A high surrogate must be followed by its low surrogate, so the string table never splits a
// record between the two.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The shared string table: SST with CONTINUE records (a string split across
// records repeats its width flag), and the EXTSST index into it.
class SharedStrings {
 public:
  // Every call counts one use in total_, but each distinct text is stored once, and its index is
  // its order of first use. strings_ points at the map's keys, which stay in place as the map
  // grows.
  uint32_t Index(const std::string& s) {
    ++total_;
    const auto [it, added] = index_.emplace(s, static_cast<uint32_t>(strings_.size()));
    if (added) strings_.push_back(&it->first);
    return it->second;
  }

  // The record bodies are built in memory first so the split points are known. They are then
  // written as SST plus CONTINUE records, followed by EXTSST.
  void Write(Stream& out) const {
    std::vector<std::string> records(1);
    Body counts;
    counts.U32(total_).U32(static_cast<uint32_t>(strings_.size()));
    records[0] = counts.Data();
    // Strings per EXTSST bucket, at least 8: 2000 strings give 2000 / 128 + 1 = 16.
    const uint32_t bucket = std::max<uint32_t>(8, static_cast<uint32_t>(strings_.size() / 128 + 1));
    std::vector<std::pair<size_t, size_t>> starts;  // record, offset in its body
    for (size_t i = 0; i < strings_.size(); ++i) {
      const std::u16string s = text::ToUtf16(*strings_[i]);
      const bool wide = Body::IsWide(s);
      const size_t unit = wide ? 2 : 1;
      // The 3-byte header and the first character stay together.
      const size_t first = s.size() > 1 && IsHighSurrogate(s[0]) ? 2 * unit : unit;
      // If a string's header and first character would not fit, it starts a new record, and that
      // record gets no width flag because the string begins in it. For a narrow string, a body of
      // 8220 bytes still takes it (8220 + 3 + 1 = 8224); one of 8221 does not.
      if (records.back().size() + 3 + first > kMaxRecordBody) records.emplace_back();
      // The first string of each bucket records where its header lands.
      if (i % bucket == 0) starts.emplace_back(records.size() - 1, records.back().size());
      Body head;
      head.U16(static_cast<uint16_t>(s.size())).U8(wide ? 1 : 0);
      records.back() += head.Data();
      size_t done = 0;
      while (done < s.size()) {
        size_t room = (kMaxRecordBody - records.back().size()) / unit;
        // A string continued into a new record repeats its width flag as that record's first byte.
        // That leaves (8224 - 1) / 2 = 4111 characters for a wide string.
        if (room == 0) {
          records.emplace_back(1, static_cast<char>(wide ? 1 : 0));
          room = (kMaxRecordBody - 1) / unit;
        }
        size_t n = std::min(room, s.size() - done);
        // Readers decode each record's piece on its own: a surrogate pair
        // (an emoji, say) never straddles two records.
        if (done + n < s.size() && IsHighSurrogate(s[done + n - 1])) --n;
        // This happens only when one unit of room was left and it would have held a high
        // surrogate; the pair then moves whole into a fresh record.
        if (n == 0) {
          records.emplace_back(1, static_cast<char>(wide ? 1 : 0));
          continue;
        }
        Body chars;
        chars.Chars(s.substr(done, n), wide);
        records.back() += chars.Data();
        done += n;
      }
    }
    const size_t sstStart = out.Size();
    // Where each record's header starts in the stream, for the EXTSST positions.
    std::vector<size_t> recordStart;
    for (size_t r = 0; r < records.size(); ++r) {
      recordStart.push_back(out.Size());
      out.Record(r == 0 ? kSst : kContinue, records[r]);
    }
    (void)sstStart;
    // For each bucket: the absolute stream position of the string's header (the record's start,
    // its 4-byte header, then the offset), its offset within the record counting that header, and
    // a zero. The globals come first in the stream, so out.Size() is already a stream position.
    Body ext;
    ext.U16(static_cast<uint16_t>(bucket));
    for (const auto& [record, offset] : starts)
      ext.U32(static_cast<uint32_t>(recordStart[record] + 4 + offset))
          .U16(static_cast<uint16_t>(4 + offset))
          .U16(0);
    out.Record(kExtSst, ext);
  }

 private:
  // Uses, counted each time a cell's text is looked up; index_ holds only the distinct texts.
  uint32_t total_ = 0;
  std::unordered_map<std::string, uint32_t> index_;
  std::vector<const std::string*> strings_;
};

// The kind tells the workbook globals (0x0005) from a worksheet (0x0010); the other fields are the
// same for both.
Body Bof(uint16_t kind) {
  Body b;
  b.U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x00000006);
  return b;
}

// Bold sets both the flag word and the weight, 700 against 400.
Body Font(bool bold) {
  Body b;
  // Some readers take boldness from the old flag bit rather than the weight.
  b.U16(200).U16(bold ? 1 : 0).U16(0x7FFF).U16(bold ? 700 : 400).U16(0).U8(0).U8(2).U8(0).U8(0);
  b.String8(u"Arial");
  return b;
}

// Horizontal alignment code for an XF; General and any other value give 0.
uint8_t XfAlign(Align align) {
  switch (align) {
    case Align::Left: return 1;
    case Align::Center: return 2;
    case Align::Right: return 3;
    default: return 0;
  }
}

// The 15 style XFs pass style as true. Cell XFs refer to the font and format by the indices
// SaveXls assigned.
Body Xf(uint16_t font, uint16_t format, Align align, bool style) {
  Body b;
  b.U16(font).U16(format);
  b.U16(style ? 0xFFF5 : 0x0001);          // locked; style XFs have no parent
  // Horizontal alignment in the low bits, vertical from bit 4.
  b.U8(static_cast<uint8_t>(XfAlign(align) | (2 << 4)));  // vertical: bottom
  b.U8(0).U8(0);
  b.U8(style ? 0x00 : 0xFC);  // a cell XF uses all its own attributes
  b.U32(0).U32(0).U16(64 | (65 << 7));
  return b;
}

// Writes one sheet's substream from BOF to EOF. Its texts are registered in sst as the cells are
// written, so every sheet must pass through here before the table is written.
void SheetStream(const Worksheet& sheet, const Workbook& book, SharedStrings& sst, Stream& out,
                 bool first) {
  out.Record(kBof, Bof(0x0010));
  Body defWidth;
  defWidth.U16(8);
  out.Record(kDefColWidth, defWidth);
  const auto& columns = sheet.Columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    // Columns with neither a width nor a style get no COLINFO record.
    if (!columns[c].width && columns[c].style == 0) continue;
    const double width = columns[c].width.value_or(kDefaultColumnWidth);
    Body info;
    info.U16(static_cast<uint16_t>(c)).U16(static_cast<uint16_t>(c));
    // Width in 1/256 of a character, padding included: the default 8.43 gives (8.43 + 5/7) * 256 +
    // 0.5 = 2341.4, stored as 2341.
    info.U16(static_cast<uint16_t>((width + 5.0 / 7.0) * 256 + 0.5));
    info.U16(static_cast<uint16_t>(kStyleXfCount + columns[c].style));
    // The flag is set only for a width set explicitly; a column with just a style keeps the
    // default width.
    info.U16(columns[c].width ? 0x0002 : 0).U16(0);
    out.Record(kColInfo, info);
  }
  const int32_t rows = sheet.RowCount();
  const int32_t cols = sheet.ColumnCount();
  Body dim;
  // Rows and columns run from 0 to one past the last, which RowCount and ColumnCount already give:
  // cells up to C5 give rows 0 to 5 and columns 0 to 3.
  dim.U32(0).U32(static_cast<uint32_t>(rows)).U16(0).U16(static_cast<uint16_t>(cols)).U16(0);
  out.Record(kDimensions, dim);

  // Rows in blocks of 32: their ROW records, then their cells.
  for (int32_t blockStart = 0; blockStart < rows; blockStart += 32) {
    // The last block may be short: 70 rows give blocks 0-31, 32-63 and 64-69.
    const int32_t blockEnd = std::min(rows, blockStart + 32);
    for (int32_t r = blockStart; r < blockEnd; ++r) {
      const auto& cells = sheet.RowCells(r);
      // A row with no cell storage gets no ROW record. For other rows, the last-column field is
      // one past the row's last cell.
      if (cells.empty()) continue;
      Body row;
      row.U16(static_cast<uint16_t>(r)).U16(0).U16(static_cast<uint16_t>(cells.size()));
      row.U16(0x00FF).U16(0).U16(0).U32(0x000F0100);
      out.Record(kRow, row);
    }
    for (int32_t r = blockStart; r < blockEnd; ++r) {
      const auto& cells = sheet.RowCells(r);
      for (size_t c = 0; c < cells.size(); ++c) {
        const Worksheet::Cell& cell = cells[c];
        // A Blank cell is still written, as BLANK, so its style shows.
        if (cell.kind == Worksheet::Kind::Absent) continue;
        Body b;
        b.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(c));
        b.U16(static_cast<uint16_t>(kStyleXfCount + cell.style));
        switch (cell.kind) {
          case Worksheet::Kind::Number:
            out.Record(kNumber, b.F64(cell.number));
            break;
          case Worksheet::Kind::Text:
            // The same text in two cells, or in two sheets, gets the same index.
            out.Record(kLabelSst, b.U32(sst.Index(book.TextAt(cell.text))));
            break;
          case Worksheet::Kind::Boolean:
            // A Boolean's value sits in the cell's number; any nonzero number is written as 1.
            out.Record(kBoolErr, b.U8(cell.number != 0 ? 1 : 0).U8(0));
            break;
          default:
            out.Record(kBlank, b);
            break;
        }
      }
    }
  }
  Body w2;
  // Only the first sheet's WINDOW2 carries the extra bits 0x0600.
  w2.U16(first ? 0x06B6 : 0x00B6).U16(0).U16(0).U16(64).U16(0).U16(0).U16(0).U16(0).U16(0);
  out.Record(kWindow2, w2);
  const auto [selRow, selCol] = sheet.Selection();
  Body sel;
  // The active cell, then one range holding just that cell. Row fields are 16 bits and column
  // fields 8, which the selection check in SaveXls keeps in range.
  sel.U8(3).U16(static_cast<uint16_t>(selRow)).U16(static_cast<uint16_t>(selCol)).U16(0).U16(1);
  sel.U16(static_cast<uint16_t>(selRow)).U16(static_cast<uint16_t>(selRow));
  sel.U8(static_cast<uint8_t>(selCol)).U8(static_cast<uint8_t>(selCol));
  out.Record(kSelection, sel);
  // EOF has an empty body.
  out.Record(kEof, Body());
}

}  // namespace

// Every limit is checked before anything is built or AtomicFile is created.
void Workbook::SaveXls(const std::string& path) const {
  if (sheets_.empty()) RaiseSaveError(path, "o livro não tem folhas");
  for (const auto& sheet : sheets_) {
    // The column table is checked as well, since a column with only a width or a style can lie
    // beyond every cell.
    if (sheet->RowCount() > kMaxXlsRows || sheet->ColumnCount() > kMaxXlsColumns ||
        static_cast<int32_t>(sheet->Columns().size()) > kMaxXlsColumns)
      RaiseSaveError(path, "a folha " + sheet->Name() +
                               " excede as 65536 linhas ou 256 colunas do formato Excel 97-2003");
    // The selection may lie outside the cells, and SELECTION stores its column in one byte.
    if (sheet->Selection().first >= kMaxXlsRows || sheet->Selection().second >= kMaxXlsColumns)
      RaiseSaveError(path, "a célula seleccionada está fora dos limites do formato Excel 97-2003");
  }
  // 15 style XFs plus one per workbook style: 4035 styles pass, 4036 are refused.
  if (styles_.size() + kStyleXfCount > kMaxXf)
    RaiseSaveError(path, "demasiados formatos de célula para o formato Excel 97-2003");

  // Formats of our own get ids from 164; built-in ones keep theirs.
  std::vector<uint16_t> formatIds(styles_.size());
  std::vector<std::pair<uint16_t, std::string>> customFormats;
  std::unordered_map<std::string, uint16_t> customIds;
  for (size_t i = 0; i < styles_.size(); ++i) {
    const std::string& f = styles_[i].numberFormat;
    const int builtin = BuiltinFormatId(f);
    if (builtin >= 0) {
      formatIds[i] = static_cast<uint16_t>(builtin);
      continue;
    }
    // A code that is not built in gets the next id on its first appearance: the first gets 164,
    // the next distinct one 165, and a repeated code reuses its id.
    const auto [it, added] =
        customIds.emplace(f, static_cast<uint16_t>(kFirstCustomFormat + customFormats.size()));
    if (added) customFormats.emplace_back(it->second, f);
    formatIds[i] = it->second;
  }

  // Sheets first: their cells fill the shared string table.
  SharedStrings sst;
  std::vector<Stream> sheetStreams(sheets_.size());
  for (size_t i = 0; i < sheets_.size(); ++i)
    SheetStream(*sheets_[i], *this, sst, sheetStreams[i], i == 0);

  // The globals in order: BOF, CODEPAGE, WINDOW1, DATEMODE, PRECISION, the fonts, the custom
  // formats, the XFs, STYLE, one BOUNDSHEET per sheet, the shared strings, then EOF.
  Stream globals;
  globals.Record(kBof, Bof(0x0005));
  Body codePage;
  codePage.U16(1200);  // UTF-16
  globals.Record(kCodePage, codePage);
  Body window;
  window.U16(0).U16(0).U16(0x37E0).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
  globals.Record(kWindow1, window);
  Body dateMode, precision;
  dateMode.U16(0);  // dates counted from 1900
  precision.U16(1);
  globals.Record(kDateMode, dateMode);
  globals.Record(kPrecision, precision);
  for (int i = 0; i < 4; ++i) globals.Record(kFont, Font(false));
  globals.Record(kFont, Font(true));
  for (const auto& [id, code] : customFormats) {
    Body f;
    f.U16(id).String16(text::ToUtf16(code));
    globals.Record(kFormat, f);
  }
  // After the 15 style XFs, workbook style i becomes XF 15 + i, the index SheetStream writes.
  for (int i = 0; i < kStyleXfCount; ++i) globals.Record(kXf, Xf(0, 0, Align::General, true));
  for (size_t i = 0; i < styles_.size(); ++i)
    globals.Record(kXf, Xf(styles_[i].bold ? kBoldFont : 0, formatIds[i], styles_[i].align, false));
  Body normal;
  normal.U16(0x8000).U8(0).U8(0xFF);  // the built-in "Normal" style on XF 0
  globals.Record(kStyle, normal);
  std::vector<size_t> boundSheetAt;
  for (const auto& sheet : sheets_) {
    // The position of the BOUNDSHEET body's first field, just past the 4-byte record header. It is
    // written as 0 here and patched once the sheet's place is known.
    boundSheetAt.push_back(globals.Size() + 4);
    Body b;
    b.U32(0).U8(0).U8(0).String8(text::ToUtf16(sheet->Name()));
    globals.Record(kBoundSheet, b);
  }
  sst.Write(globals);
  globals.Record(kEof, Body());

  // Each sheet's BOF position goes into its BOUNDSHEET record.
  size_t offset = globals.Size();
  for (size_t i = 0; i < sheets_.size(); ++i) {
    for (int k = 0; k < 4; ++k)
      globals.Data()[boundSheetAt[i] + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    offset += sheetStreams[i].Size();
  }
  // offset is now the size of the whole stream.
  if (offset > 0x7FFFFFF0) RaiseSaveError(path, "o livro é demasiado grande para o formato Excel 97-2003");
  // The sheets are appended in the same order their offsets were counted.
  std::string stream = std::move(globals.Data());
  stream.reserve(offset);
  for (auto& s : sheetStreams) stream += s.Data();

  // The whole stream is built in memory first, so the file is touched only after every check has
  // passed; Commit comes last.
  AtomicFile file(path);
  file.Write(BuildCompoundFile("Workbook", stream));
  file.Commit();
}

}  // namespace tarvonel::spreadsheet
