// The report template as loaded from its text file (see docs/template-format.md).
// Lengths are in twips; codes are the runtime's (paper size, orientation,
// paper source, value type, export format).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/paint/image.h"
#include "core/variant.h"
#include "platform/report_runtime.h"

namespace tarvonel::engine {

namespace paper {
inline constexpr int16_t kLetter = 1;
inline constexpr int16_t kLegal = 5;
inline constexpr int16_t kA3 = 8;
inline constexpr int16_t kA4 = 9;
inline constexpr int16_t kA5 = 11;
inline constexpr int16_t kCustom = 256;
inline constexpr int16_t kPortrait = 1;
inline constexpr int16_t kLandscape = 2;
}  // namespace paper

// Parameter value types are the runtime interface's own codes.
namespace valuetype = ::tarvonel::crvalue;

namespace objectkind {
inline constexpr int16_t kField = 1;
inline constexpr int16_t kText = 2;
inline constexpr int16_t kLine = 3;
inline constexpr int16_t kBox = 4;
inline constexpr int16_t kSubreport = 5;
inline constexpr int16_t kBarcode = 10;
inline constexpr int16_t kImage = 11;
}  // namespace objectkind

// Where a template statement came from, for messages.
struct SourcePos {
  int line = 0;
  int column = 0;
};

// Comments of the file, kept with the statement they stand before so that the
// template writer puts them back: whole lines before it (each the text after
// its "#") and the one that ends its line.
struct Comments {
  std::vector<std::string> before;
  std::string after;
  bool Empty() const { return before.empty() && after.empty(); }
  bool operator==(const Comments&) const = default;
};

// An element's comments by statement: "" its own statement, a keyword one
// of the statements inside its block, "}" the end of its block. A statement
// given twice keeps the comments of both under its keyword.
using CommentMap = std::map<std::string, Comments>;

struct PageSetup {
  int16_t paperSize = paper::kA4;
  int16_t orientation = paper::kPortrait;
  int16_t paperSource = 7;  // automatic
  int32_t customWidth = 0;  // paper::kCustom only
  int32_t customHeight = 0;
  int32_t topMargin = 360;
  int32_t bottomMargin = 360;
  int32_t leftMargin = 360;
  int32_t rightMargin = 360;
  bool operator==(const PageSetup&) const = default;
};

struct PrinterSetting {
  std::string driver = "DISPLAY";
  std::string device;
  std::string port;
  bool operator==(const PrinterSetting&) const = default;
};

struct ExportDefaults {
  int16_t formatType = 31;
  int16_t destinationType = 1;
  std::string diskFileName;
  bool operator==(const ExportDefaults&) const = default;
};

// How a column of a CSV file is read; text unless stated.
enum class CsvColumnType { Text, Number, Date };

struct CsvColumnDef {
  std::string name;
  CsvColumnType type = CsvColumnType::Text;
  bool operator==(const CsvColumnDef&) const = default;
};

// A table read from a CSV file instead of a database: the file named in the
// template or by a parameter's value, beside the template when relative.
struct CsvSourceDef {
  std::string file;
  std::string parameter;  // the file is this parameter's value
  char separator = 0;     // ',', ';' or '\t'; 0: found from the header line
  std::string encoding;   // "utf-8" or "cp1252"; empty: found from the bytes
  std::vector<CsvColumnDef> columns;  // those not of text
  bool operator==(const CsvSourceDef&) const = default;
};

// The connection a table was designed against; the password is never stored.
struct TableDef {
  std::string name;
  std::string provider;
  std::string dataSource;
  std::string catalog;
  std::string user;
  std::optional<CsvSourceDef> csv;
  SourcePos pos;
  CommentMap comments;
};

// A column named "Table.Column".
struct ColumnRef {
  std::string table;
  std::string column;
  std::string Text() const { return table + "." + column; }
  bool operator==(const ColumnRef&) const = default;
};

struct LinkDef {
  ColumnRef from;
  ColumnRef to;
  bool outer = false;  // keep rows of `from` without a match
  CommentMap comments;
  bool operator==(const LinkDef&) const = default;
};

// One side of a selection comparison.
struct Operand {
  enum class Kind { Column, Parameter, Constant };
  Kind kind = Kind::Constant;
  ColumnRef column;
  std::string parameter;
  Variant constant;
};

struct SelectionDef {
  ColumnRef column;
  std::string op;  // = <> < <= > >= in
  Operand value;
  SourcePos pos;
  CommentMap comments;
};

struct ParameterDef {
  std::string name;
  std::string prompt;
  int16_t valueType = valuetype::kString;
  bool multipleValues = false;
  std::vector<Variant> defaults;
  CommentMap comments;
};

struct FontStyle {
  std::string family = "DejaVu Sans";
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool operator==(const FontStyle&) const = default;
};

enum class Align { Left, Center, Right };

// PageOfPages prints "Página n de N".
enum class FieldSource { Column, Parameter, PrintDate, PageNumber, TotalPages, Summary, PageOfPages,
                         Formula };

enum class SummaryKind { Sum, Count, Average, Minimum, Maximum };
// Which rows a summary takes: those of one occurrence of a group, of a page
// or of the whole report.
enum class SummaryScope { Group, Page, Report };

// A total of a column over a scope; `running` takes the scope's rows up to
// the current one only. `each` >= 0: one row per occurrence of that (inner)
// group, for values that repeat on every row of it (a document's total on
// each of its lines).
struct SummaryDef {
  SummaryKind kind = SummaryKind::Sum;
  ColumnRef operand;
  SummaryScope scope = SummaryScope::Report;
  int group = -1;  // SummaryScope::Group: index in Template::groups
  int each = -1;
  bool running = false;
  // As written, for messages: the names after "per" and "each", and where.
  std::string perName, eachName;
  SourcePos perPos, eachPos;
};

// Barcode symbologies (keywords and names in barcode.h).
enum class Symbology {
  Code128, QrCode, Ean13, Ean8, UpcA, Code39, Gs1_128, Itf14, DataMatrix, Pdf417,
  UpcE, Code93, Codabar, Interleaved2of5, Gs1DataMatrix, Gs1Qr
};

struct Template;

// A parsed expression (expression.h), shared by the copies of a template.
class Expression;
using ExpressionPtr = std::shared_ptr<const Expression>;

// Formatting that a field takes while its condition holds (`when`).
struct ConditionalFormat {
  ExpressionPtr condition;
  std::optional<FontStyle> font;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<uint32_t> color;
  CommentMap comments;
};

struct ReportObject {
  int16_t kind = objectkind::kText;
  std::string name;
  SourcePos pos;  // of its statement, for messages
  int32_t x = 0, y = 0, width = 0, height = 0;  // line: x,y to x+width,y+height
  FontStyle font;
  Align align = Align::Left;
  bool grow = false;    // text wraps and the section grows to fit it
  double shrinkTo = 0;  // > 0: a text too wide shrinks its font down to this size (points)
  int32_t lineWidth = 20;
  std::string text;     // text objects
  FieldSource source = FieldSource::Column;
  ColumnRef column;     // field, barcode, image from a column
  std::string parameter;
  int decimals = -1;    // numbers: fixed decimals, -1 as needed
  SummaryDef summary;   // FieldSource::Summary
  Symbology symbology = Symbology::Code128;
  bool humanReadable = false;  // linear barcodes: the text under the bars
  // Image from a file, decoded when the template loads; without one, an
  // image object reads `column`.
  std::shared_ptr<const Image> image;
  std::string imageFile;  // as written in the template
  // Subreport: its template, and which main column feeds which of its parameters.
  std::shared_ptr<Template> subreport;
  ColumnRef linkColumn;
  std::string linkParameter;
  // Expressions: the value of a formula field, the condition that hides the
  // object, and formatting chosen by conditions, applied in order.
  ExpressionPtr formula;
  ExpressionPtr suppressIf;
  std::vector<ConditionalFormat> formats;
  uint32_t color = 0x000000;  // text colour, 0xRRGGBB
  // A subreport's "}" is its object's; the statements of its body are its template's.
  CommentMap comments;
};

struct SectionDef {
  std::string name;
  int32_t height = 0;
  bool suppress = false;
  ExpressionPtr suppressIf;  // the section does not print while it holds
  bool newPageAfter = false;
  bool keepTogether = false;  // with its subreports, on one page where it fits
  std::vector<ReportObject> objects;
  CommentMap comments;
};

// LastPageFooter prints on the report's last page in place of the page
// footer; NoData alone, when the report has no row.
enum class AreaKind { ReportHeader, PageHeader, Details, PageFooter, ReportFooter, GroupHeader, GroupFooter,
                      LastPageFooter, NoData };

// How labels sit on a sheet of paper (see label_sheet.h); the sheet's paper
// is the template's page setup, whose margins are those inside each label.
// A label's outline: a rectangle (with rounded corners when its radius says
// so) or a round label, a circle or an ellipse filling its size.
enum class LabelShape { Rectangle, Round };

struct LabelSheetDef {
  std::string stock;  // the stock sheet it started from (its catalogue name), or empty
  int32_t columns = 1, rows = 1;
  double labelWidth = 0, labelHeight = 0;
  double leftMargin = 0, topMargin = 0;           // paper edge to the first label
  double horizontalPitch = 0, verticalPitch = 0;  // one label's corner to the next one's
  bool downFirst = false;  // positions run down the columns instead of along the rows
  int32_t firstPosition = 1;
  std::string firstPositionParameter;  // when given, its value instead
  int32_t copies = 1;                  // of each label
  std::string copiesParameter;
  bool outline = false;  // draws every label's edge, for test prints
  LabelShape shape = LabelShape::Rectangle;
  double cornerRadius = 0;
  // Copies of the whole run one after the other, each from a new sheet,
  // instead of each label's copies side by side.
  bool collate = false;
  int32_t PerSheet() const { return columns * rows; }
  bool operator==(const LabelSheetDef&) const = default;
};

// Rows in the order of the values given to a parameter, as many times as
// each value is given.
struct ValueOrderDef {
  ColumnRef column;
  std::string parameter;
  bool operator==(const ValueOrderDef&) const = default;
};

struct AreaDef {
  AreaKind kind = AreaKind::Details;
  std::string name;
  int group = -1;  // group header and footer: index in Template::groups
  std::vector<SectionDef> sections;
  CommentMap comments;  // of a group's areas: of its "header" or "footer"
};

// A group key: a column, sorted ascending or descending.
struct GroupKey {
  ColumnRef column;
  bool descending = false;
  // A key computed from the row (`by-formula`): the runtime adds its value
  // to every row as the column `column`, which no table has.
  ExpressionPtr formula;
};

// Rows with equal keys print together between the group's header and footer
// areas. Groups nest in the order they are declared, the first outermost.
struct GroupDef {
  std::string name;
  std::vector<GroupKey> keys;
  bool keepTogether = false;  // start on a new page when that keeps it on one page
  bool repeatHeader = false;  // print the header again on a page the group continues on
  bool newPage = false;       // each occurrence but one that opens a page starts a new page
  bool resetPageNumber = false;  // page numbers and counts per occurrence (implies newPage)
  int32_t minSpace = 0;          // twips the page must have left to start an occurrence
  bool footerAtBottom = false;   // the footer sits at the bottom of its page
  SourcePos pos;
  CommentMap comments;
};

// A value a subreport gives back to its main report (`return Name EXPRESSION`),
// evaluated once its rows are laid out; the main report reads it as
// `Subreport.Name`.
struct ReturnDef {
  std::string name;
  ExpressionPtr value;
  SourcePos pos;
  CommentMap comments;
};

// What a report with no row prints: its areas as they are (or its no-data
// area alone, when it has one), or nothing, refused as "nothing to print".
enum class NoDataPolicy { Print, Refuse };

struct Template {
  std::string fileName;
  std::string title;
  PageSetup page;
  PrinterSetting printer;
  ExportDefaults exportDefaults;
  std::vector<TableDef> tables;
  std::vector<LinkDef> links;
  std::vector<SelectionDef> selection;
  std::vector<ColumnRef> orderBy;
  std::vector<ParameterDef> parameters;
  std::vector<GroupDef> groups;  // outermost first
  // In printing order: report header, page header, group headers (outer
  // first), details, group footers (inner first), page footer, report footer.
  std::vector<AreaDef> areas;
  std::optional<LabelSheetDef> labels;
  std::optional<ValueOrderDef> orderAsGiven;
  NoDataPolicy noData = NoDataPolicy::Print;
  std::vector<ReturnDef> returns;  // a subreport's
  // By keyword: "tarvonel-template", "title", "page", "order", "pass" (in a
  // subreport)...; the statements inside the page, printer, export and labels
  // blocks as "page top-margin", their ends as "page }"; "}" the end of the file.
  CommentMap comments;

  const ParameterDef* FindParameter(const std::string& name) const;
  const TableDef* FindTable(const std::string& name) const;
  const AreaDef* FindArea(AreaKind kind, int group = -1) const;
};

// The page size, in twips, for a setup (orientation applied). Error 380 for
// an unknown paper size code.
struct PageSize {
  int32_t width = 0;
  int32_t height = 0;
};
PageSize PageSizeOf(const PageSetup& setup);
bool IsKnownPaperSize(int32_t code);

}  // namespace tarvonel::engine
