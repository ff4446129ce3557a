// The .xlsx file: the package's XML parts written here and zipped with zlib.
// Numbers are written in the shortest form that reads back as the same
// double, whatever the process's locale; texts keep every character (those
// XML 1.0 cannot carry in the _xHHHH_ form of the format); the archive is
// built in memory and written whole through AtomicFile, so no temporary
// file goes anywhere else and every write is checked.
#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backends/spreadsheet/atomic_file.h"
#include "backends/spreadsheet/number_format.h"
#include "backends/spreadsheet/workbook.h"
#include "backends/spreadsheet/zip_archive.h"

namespace tarvonel::spreadsheet {
namespace {

// The XML declaration and the namespaces that each part repeats.
constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Custom number formats are numbered from here; lower ids are built in.
constexpr int kFirstCustomFormat = 164;

// Either letter case counts, so _x00ab is escaped as well as _x00AB.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Four uppercase hex digits, most significant first: 0x1F gives "001F".
void Hex4(std::string& out, unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
}

// Text of an element (a cell's <t>): markup escaped; a control character
// XML 1.0 cannot hold, and U+FFFE/U+FFFF, as _xHHHH_; a literal _xHHHH_ with
// its underscore escaped (closed or not), so the reader does not decode it.
void AppendCellText(std::string& out, std::string_view s) {
  // Goes byte by byte over UTF-8; multi-byte sequences pass through unchanged except those for
  // U+FFFE and U+FFFF. The text "_x0041_" comes out as "_x005F_x0041_", which a reader turns back
  // into "_x0041_" rather than "A".
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\r': out += "&#13;"; continue;  // a raw one would be read as a line feed
      case '\t':
      // Tab and line feed are allowed in XML 1.0 text, so they stay raw.
      case '\n': out += static_cast<char>(c); continue;
      default: break;
    }
    // Every other byte below 0x20 becomes its escape: 0x01 gives "_x0001_".
    if (c < 0x20) {
      out += "_x";
      Hex4(out, c);
      out += '_';
    } else if (c == '_' && i + 5 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
               IsHex(s[i + 4]) && IsHex(s[i + 5])) {
      // Escaped even without its closing '_': the next character's own
      // escape could supply one ("_x005F" then a NUL).
      out += "_x005F_";
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
      // EF BF BE is U+FFFE and EF BF BF is U+FFFF; the mask on the third byte matches both.
      out += static_cast<unsigned char>(s[i + 2]) == 0xBE ? "_xFFFE_" : "_xFFFF_";
      // Skips the two bytes that belong to the character just escaped.
      i += 2;
    } else {
      // Quotes need no escape in element text, and all other UTF-8 bytes are copied as they are.
      out += static_cast<char>(c);
    }
  }
}

// An attribute's value; the model lets no other control character into
// sheet names and number formats.
void AppendAttribute(std::string& out, std::string_view s) {
  // Values go in double quotes, so '"' is escaped. Tab, line feed and carriage return go as
  // character references because XML turns raw ones in an attribute into spaces.
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// std::to_chars with no format gives the shortest text that reads back as the same double,
// regardless of locale: 0.1 gives "0.1" and 1e21 gives "1e+21". 32 bytes hold any double's
// shortest form.
void AppendNumber(std::string& out, double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Columns count in base 26 with no zero digit. Index 27 starts with c = 28, giving 'B', then c =
// 1, giving 'A', so "AB"; rows are 1-based, so (0, 27) is AB1. The widest column, 16383, needs
// three letters.
void AppendCellRef(std::string& out, int32_t row, int32_t col) {
  char letters[4];
  int n = 0;
  for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += letters[--n];
  AppendInt(out, row + 1);
}

// Readers may drop blanks at a text's edges unless told to keep them.
bool NeedsPreserve(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// A width in characters as Excel stores it: the pixels of the default font
// (7 per character, 5 of padding) back in characters, to 1/256.
double StoredWidth(double width) {
  // A zero width, which WriteSheet also marks hidden, stays 0.
  if (width <= 0) return 0;
  // The default 8.43 gives 59 pixels of text plus 5 of padding, 64 pixels, so 64 / 7 * 256 =
  // 2340.57, truncated to 2340 / 256 = 9.140625. Below one character, 12 pixels count per
  // character with no padding: 0.5 gives 6 pixels.
  const int pixels = width < 1 ? static_cast<int>(width * 12 + 0.5) : static_cast<int>(width * 7 + 0.5) + 5;
  return static_cast<int>(pixels / 7.0 * 256.0) / 256.0;
}

// The package's parts go through this buffer into the archive in pieces.
class PartWriter {
 public:
  // The archive receives a part's bytes in pieces as the buffer fills. Begin sends what is left of
  // the previous part before opening the next, so no part's bytes land under the next part's name.
  explicit PartWriter(ZipArchive& zip) : zip_(zip) {}
  void Begin(const std::string& name) {
    Flush();
    zip_.Begin(name);
  }
  std::string& Out() { return buf_; }
  void MaybeFlush() {
    // At 64 KiB the buffer is sent on, so a large sheet's XML is never held whole.
    if (buf_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    zip_.Add(buf_);
    buf_.clear();
  }

 private:
  ZipArchive& zip_;
  std::string buf_;
};

// The cell formats in use, numbered as the file numbers them (0 is the
// default), with their number formats.
class StyleTable {
 public:
  // xf_ maps a workbook style index to its number in the file, -1 until used. Style 0 is set to 0
  // beforehand so the default is always the file's first XF; used_ lists the styles in the order
  // they were numbered.
  explicit StyleTable(const Workbook& book) : book_(book), xf_(book.StyleCount(), -1) { xf_[0] = 0; used_.push_back(0); }

  // Styles are numbered in order of first use: a sheet using styles 0, 7, 3, 7 numbers 7 as 1 and
  // 3 as 2, and the second 7 gets 1 again.
  int Xf(uint16_t style) {
    if (xf_[style] < 0) {
      xf_[style] = static_cast<int>(used_.size());
      used_.push_back(style);
    }
    return xf_[style];
  }

  // Must run after every sheet, as only then does used_ hold every style the sheets refer to.
  void Write(std::string& out) {
    std::map<std::string, int> custom;
    std::vector<int> formatIds;
    for (const uint16_t style : used_) {
      const std::string& code = book_.StyleAt(style).numberFormat;
      int id = BuiltinFormatId(code);
      // A code that is not built in gets the next id from 164 on its first appearance; emplace
      // keeps the id already given to a repeated code.
      if (id < 0) id = custom.emplace(code, kFirstCustomFormat + static_cast<int>(custom.size())).first->second;
      formatIds.push_back(id);
    }
    out += kXmlHead;
    out += "<styleSheet xmlns=\"";
    out += kMainNs;
    out += "\">";
    if (!custom.empty()) {
      std::vector<const std::string*> byId(custom.size());
      // The map is sorted by code; byId puts the codes back in id order, which runs without gaps
      // from 164.
      for (const auto& [code, id] : custom) byId[id - kFirstCustomFormat] = &code;
      out += "<numFmts count=\"" + std::to_string(custom.size()) + "\">";
      for (size_t i = 0; i < byId.size(); ++i) {
        out += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormat + i) + "\" formatCode=\"";
        AppendAttribute(out, *byId[i]);
        out += "\"/>";
      }
      out += "</numFmts>";
    }
    // Font 0 is regular and font 1 bold, as each xf's fontId chooses.
    out += "<fonts count=\"2\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    // One xf per style in used_, in its order, so each one's position matches the number Xf
    // returned for it.
    out += "<cellXfs count=\"" + std::to_string(used_.size()) + "\">";
    for (size_t i = 0; i < used_.size(); ++i) {
      const CellStyle& style = book_.StyleAt(used_[i]);
      out += "<xf numFmtId=\"" + std::to_string(formatIds[i]) + "\" fontId=\"" + (style.bold ? "1" : "0") +
             "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
      // The apply flags appear only where a style differs from the default.
      if (formatIds[i] != 0) out += " applyNumberFormat=\"1\"";
      if (style.bold) out += " applyFont=\"1\"";
      if (style.align == Align::General) {
        out += "/>";
        continue;
      }
      // Indexed by Align's value, with the names in the order the enum declares them.
      static const char* const kAligns[] = {"general", "left", "center", "right"};
      out += " applyAlignment=\"1\"><alignment horizontal=\"";
      out += kAligns[static_cast<int>(style.align)];
      out += "\"/></xf>";
    }
    out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  }

 private:
  const Workbook& book_;
  std::vector<int> xf_;
  std::vector<uint16_t> used_;
};

// Writes into the buffer of the part the caller opened, flushing as it goes; every style it refers
// to is numbered in styles.
void WriteSheet(PartWriter& part, const Workbook& book, const Worksheet& sheet, bool first, StyleTable& styles) {
  std::string& out = part.Out();
  out += kXmlHead;
  out += "<worksheet xmlns=\"";
  out += kMainNs;
  out += "\" xmlns:r=\"";
  out += kRelNs;
  out += "\"><dimension ref=\"A1";
  // "A1" alone for an empty sheet or a single cell; otherwise the range runs to the last row and
  // column. RowCount 5 and ColumnCount 3 give A1:C5, and rows without cells (ColumnCount 0) still
  // reach column A.
  if (sheet.RowCount() > 0 && (sheet.RowCount() > 1 || sheet.ColumnCount() > 1)) {
    out += ':';
    AppendCellRef(out, sheet.RowCount() - 1, std::max(sheet.ColumnCount() - 1, 0));
  }
  out += "\"/><sheetViews><sheetView";
  if (first) out += " tabSelected=\"1\"";
  out += " workbookViewId=\"0\"><selection activeCell=\"";
  const auto [selRow, selCol] = sheet.Selection();
  // The selected cell is formatted once and used for both activeCell and sqref.
  std::string selected;
  AppendCellRef(selected, selRow, selCol);
  out += selected + "\" sqref=\"" + selected + "\"/></sheetView></sheetViews>";
  out += "<sheetFormatPr defaultRowHeight=\"15\"/>";

  const auto& columns = sheet.Columns();
  bool anyColumn = false;
  // Only columns with a width or a style get an entry; a style-only column keeps the default
  // width.
  for (size_t c = 0; c < columns.size(); ++c) {
    const bool styled = columns[c].style != 0;
    if (!columns[c].width && !styled) continue;
    if (!anyColumn) out += "<cols>";
    anyColumn = true;
    const std::string n = std::to_string(c + 1);
    const double width = StoredWidth(columns[c].width.value_or(kDefaultColumnWidth));
    out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"";
    AppendNumber(out, width);
    out += '"';
    if (styled) out += " style=\"" + std::to_string(styles.Xf(columns[c].style)) + "\"";
    // A width of 0 also hides the column.
    if (columns[c].width && *columns[c].width == 0) out += " hidden=\"1\"";
    if (columns[c].width) out += " customWidth=\"1\"";
    out += "/>";
  }
  if (anyColumn) out += "</cols>";

  out += "<sheetData>";
  for (int32_t r = 0; r < sheet.RowCount(); ++r) {
    const auto& cells = sheet.RowCells(r);
    bool rowOpen = false;
    for (size_t c = 0; c < cells.size(); ++c) {
      const Worksheet::Cell& cell = cells[c];
      if (cell.kind == Worksheet::Kind::Absent) continue;
      // An unstyled Blank has nothing to show and is left out; a row in which no cell is written
      // gets no row element.
      if (cell.kind == Worksheet::Kind::Blank && cell.style == 0) continue;
      if (!rowOpen) {
        out += "<row r=\"";
        AppendInt(out, r + 1);
        out += "\">";
        rowOpen = true;
      }
      out += "<c r=\"";
      AppendCellRef(out, r, static_cast<int32_t>(c));
      out += '"';
      // Style 0 is the file's XF 0, the default, so it needs no s attribute.
      if (cell.style != 0) {
        out += " s=\"";
        AppendInt(out, styles.Xf(cell.style));
        out += '"';
      }
      switch (cell.kind) {
        case Worksheet::Kind::Number:
          out += "><v>";
          AppendNumber(out, cell.number);
          out += "</v></c>";
          break;
        case Worksheet::Kind::Boolean:
          // A Boolean's value sits in the cell's number; nonzero is written as 1.
          out += cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
          break;
        case Worksheet::Kind::Text: {
          const std::string& text = book.TextAt(cell.text);
          // Texts go inline rather than through a shared string table, so each one is written
          // where it stands.
          out += NeedsPreserve(text) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
          AppendCellText(out, text);
          out += "</t></is></c>";
          break;
        }
        default:
          // A styled Blank: an empty c carrying only its reference and style.
          out += "/>";
      }
      // Checked after each cell, so the buffer stays near 64 KiB.
      part.MaybeFlush();
    }
    if (rowOpen) out += "</row>";
  }
  out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
}

}  // namespace

// The archive is built wholly in memory and handed to AtomicFile only once it is finished.
void Workbook::SaveXlsx(const std::string& path) const {
  if (sheets_.empty()) RaiseSaveError(path, "o livro não tem folhas");
  AtomicFile file(path);
  std::string bytes;
  try {
    ZipArchive zip;
    PartWriter part(zip);
    const std::string count = std::to_string(sheets_.size());

    part.Begin("[Content_Types].xml");
    // out is the writer's one buffer, which each Begin flushes and clears, so the same reference
    // serves every part.
    std::string& out = part.Out();
    out += kXmlHead;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // The sheet parts are numbered from 1, as are their relationships and sheetIds.
    for (size_t i = 1; i <= sheets_.size(); ++i)
      out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    out += "</Types>";

    part.Begin("_rels/.rels");
    out += kXmlHead;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
           kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

    part.Begin("xl/workbook.xml");
    out += kXmlHead;
    out += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
           "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    // Sheet i + 1 gets sheetId i + 1 and relationship rId i + 1, which workbook.xml.rels maps to
    // its sheet part.
    for (size_t i = 0; i < sheets_.size(); ++i) {
      out += "<sheet name=\"";
      AppendAttribute(out, sheets_[i]->Name());
      const std::string n = std::to_string(i + 1);
      out += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    out += "</sheets></workbook>";

    part.Begin("xl/_rels/workbook.xml.rels");
    out += kXmlHead;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">";
    for (size_t i = 1; i <= sheets_.size(); ++i)
      out += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRelNs +
             "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
    // Styles take the id after the last sheet's, so it never clashes with any of theirs.
    out += "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" + kRelNs +
           "/styles\" Target=\"styles.xml\"/></Relationships>";

    // The sheets first: they tell which formats are in use.
    StyleTable styles(*this);
    for (size_t i = 0; i < sheets_.size(); ++i) {
      part.Begin("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
      WriteSheet(part, *this, *sheets_[i], i == 0, styles);
    }
    part.Begin("xl/styles.xml");
    // After every sheet, so the table holds each style the sheets used.
    styles.Write(out);
    // The last part's bytes reach the archive before it is finished.
    part.Flush();
    bytes = zip.Finish();
  } catch (const ZipError& e) {
    // Archive and memory failures become save errors carrying their reason before anything is
    // written to the file.
    RaiseSaveError(path, e.what());
  } catch (const std::bad_alloc&) {
    RaiseSaveError(path, "memória insuficiente");
  }
  // Outside the try, so only failures from building the archive are turned into save errors above.
  file.Write(bytes);
  file.Commit();
}

}  // namespace tarvonel::spreadsheet
