/*
 * Turns a Template back into template text, writing each setting only when it differs from its
 * default or when a comment stored in one of the template's CommentMaps belongs to it. Run writes
 * the header. Body then writes the top-level statements in a fixed order and descends through
 * Labels, Group, Area, Section and Object, and a subreport recurses into Body one level deeper.
 * Before each top-level statement, Top records its kind. Line uses that record to put blank lines
 * between blocks and between runs of different kinds.
 */
#include "engine/template/template_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/date.h"
#include "engine/expr/expression.h"
#include "engine/layout/label_sheet.h"
#include "engine/template/lexer.h"
#include "engine/paint/barcode.h"

namespace tarvonel::engine {

namespace {

// The value meant by `shrink` with no number. An object whose shrinkTo equals it is written that
// way; any other positive value is written with its number.
constexpr double kDefaultShrinkTo = 6;  // `shrink` alone

// The shortest text that reads back as the same double, in the template's
// plain notation (it has no exponent): 1E+300 as a 1 and 300 zeros.
std::string Number(double v) {
  char buf[64];
  // With a format but no precision, to_chars gives the shortest digits that read back as the same
  // double, and these are then laid out without an exponent. 1234.5 is "1.2345e+03" (digits 12345,
  // exponent 3), giving 1234.5. 0.05 is "5e-02", giving "0.", one zero and 5. 1500 is "1.5e+03",
  // padded to 1500.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string sci(buf, r.ptr);  // [-]d[.ddd]e±XX
  const size_t e = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  }
  return out;
}

std::string Int(int64_t v) { return std::to_string(v); }

// A name the lexer reads back as one word, written without quotes.
bool IsPlainWord(const std::string& s) {
  if (s.empty() || !tpl::IsWordStart(static_cast<unsigned char>(s[0]))) return false;
  for (const char c : s)
    if (!tpl::IsWordChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Only quote, backslash, newline and tab are escaped; every other byte is copied as it is.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string Color(uint32_t rgb) {
  char buf[16];
  // Only the low 24 bits are kept, as six upper-case hex digits inside quotes, so 0x12FF8040 gives
  // "#FF8040".
  std::snprintf(buf, sizeof buf, "\"#%06X\"", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

std::string Value(const Variant& v) {
  // Chooses by the variant's alternative index. Only indices 2, 5, 6 and 7 have a written form: a
  // boolean, a number, a quoted year-month-day date and a quoted string.
  switch (v.Raw().index()) {
    case 2: return v.AsBool() ? "true" : "false";
    case 5: return Number(v.AsDouble());
    case 6: {
      const DateParts d = SplitDate(v.AsDate());
      char buf[32];
      std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02d\"", d.year, d.month, d.day);
      return buf;
    }
    case 7: return Quote(v.AsString());
    default: return "\"\"";  // no other kind is read from a template
  }
}

std::string TypeWord(int16_t type) {
  switch (type) {
    case valuetype::kNumber: return "number";
    case valuetype::kCurrency: return "currency";
    case valuetype::kBoolean: return "boolean";
    case valuetype::kDate: return "date";
    case valuetype::kTime: return "time";
    case valuetype::kString: return "string";
    case valuetype::kDateTime: return "datetime";
    // A type with no word is written as its number.
    default: return Int(type);
  }
}

const char* AreaWord(AreaKind kind) {
  switch (kind) {
    case AreaKind::ReportHeader: return "report-header";
    case AreaKind::PageHeader: return "page-header";
    case AreaKind::Details: return "details";
    case AreaKind::PageFooter: return "page-footer";
    case AreaKind::ReportFooter: return "report-footer";
    case AreaKind::LastPageFooter: return "last-page-footer";
    case AreaKind::NoData: return "no-data";
    // Group header and footer kinds get no word here; Group writes them as header and footer.
    default: return "";
  }
}

// Returns null when the key has no comments. Callers use the result both to attach comments and to
// force out a statement that is at its default.
const Comments* Find(const CommentMap& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// A statement of a block, written when it is needed (not at its default) or
// carries a comment.
struct Statement {
  // The key under which the statement's comments are looked up, after the block's prefix.
  std::string keyword;
  std::string text;  // the whole line
  // Defaults to true, so a statement built without a third value is always written.
  bool needed = true;
};

// Whether a block with nothing needed in it is left out, written as its
// opening line alone, or written empty.
enum class Empty { Omit, Bare, Block };

class Writer {
 public:
  // Writes the header, the body, then the comments kept after the last statement. Close at depth
  // -1 writes those comments at column 0 with no brace. The buffer is moved out, so each Writer
  // produces one text.
  std::string Run(const Template& t) {
    Top("tarvonel-template", false);
    Line(0, "tarvonel-template 1", Find(t.comments, "tarvonel-template"));
    Body(t, 0, PageSetup{}, nullptr);
    Close(-1, Find(t.comments, "}"));
    return std::move(out_);
  }

 private:
  void Indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

  // The statement about to be written at the top level, for the blank lines
  // that set apart blocks and runs of statements of one kind.
  void Top(const std::string& kind, bool block) {
    // This only records the statement; the next depth-0 Line uses the record. If a Top's statement
    // is then skipped, the following Top overwrites it, so absent statements add no blank line.
    nextKind_ = kind;
    nextBlock_ = block;
  }

  void Line(int depth, const std::string& text, const Comments* c) {
    if (depth == 0 && !nextKind_.empty()) {
      // A blank line goes before a block, after a block, or between statements of different kinds.
      // Two link lines run together, while a table after a link, or any line after a table, is set
      // apart. Nothing precedes the first statement.
      if (!lastKind_.empty() && (nextBlock_ || lastBlock_ || nextKind_ != lastKind_)) out_ += "\n";
      lastKind_ = nextKind_;
      lastBlock_ = nextBlock_;
      // Cleared so that each record is used once; a later depth-0 line with no fresh Top adds no
      // blank line.
      nextKind_.clear();
    }
    // Each before-comment gets its own line at the statement's indent; the after-comment trails on
    // the same line.
    if (c)
      for (const std::string& b : c->before) {
        Indent(depth);
        out_ += "#" + b + "\n";
      }
    Indent(depth);
    out_ += text;
    if (c && !c->after.empty()) out_ += " #" + c->after;
    out_ += "\n";
  }

  // The comments before a block's end, then its "}" (none at depth -1: the
  // end of the file).
  void Close(int depth, const Comments* c) {
    // Comments before the end are indented one level deeper than the brace, like the block's
    // contents.
    if (c)
      for (const std::string& b : c->before) {
        Indent(depth + 1);
        out_ += "#" + b + "\n";
      }
    if (depth < 0) return;
    Indent(depth);
    out_ += "}";
    if (c && !c->after.empty()) out_ += " #" + c->after;
    out_ += "\n";
  }

  // A block of simple statements, their comments under `prefix` + keyword in
  // `map`, its own under `own` and its end under `end`.
  void Block(int depth, const std::string& opener, const CommentMap& map, const std::string& own,
             const std::string& prefix, const std::string& end, const std::vector<Statement>& statements,
             Empty empty) {
    // A statement is kept when it is needed or has comments under prefix + keyword. For example, a
    // top margin at its default that carries a comment under "page top-margin" is still written.
    std::vector<std::pair<const Statement*, const Comments*>> written;
    for (const Statement& s : statements) {
      const Comments* c = Find(map, prefix + s.keyword);
      if (s.needed || c) written.emplace_back(&s, c);
    }
    const Comments* ownComments = Find(map, own);
    const Comments* endComments = Find(map, end);
    // When nothing needs writing inside, Omit drops the block unless it has its own comment, and
    // Bare writes the opener without braces. Block, or Omit with a comment, falls through to an
    // empty braced block.
    if (written.empty() && !endComments) {
      // A block at its defaults with a comment of its own is written empty.
      if (empty == Empty::Omit && !ownComments) return;
      if (empty == Empty::Bare) {
        Line(depth, opener, ownComments);
        return;
      }
    }
    Line(depth, opener + " {", ownComments);
    for (const auto& [s, c] : written) Line(depth + 1, s->text, c);
    Close(depth, endComments);
  }

  // Each setting is needed only where it differs from `base`. For the main report that is a
  // default PageSetup; for a subreport it is the main report's page, so a subreport repeats only
  // what it changes.
  static std::vector<Statement> PageStatements(const PageSetup& p, const PageSetup& base) {
    return {
        {"paper-size", "paper-size " + Int(p.paperSize), p.paperSize != base.paperSize},
        {"custom-size", "custom-size " + Int(p.customWidth) + " " + Int(p.customHeight),
         p.customWidth != base.customWidth || p.customHeight != base.customHeight},
        {"orientation", std::string("orientation ") + (p.orientation == paper::kLandscape ? "landscape" : "portrait"),
         p.orientation != base.orientation},
        {"paper-source", "paper-source " + Int(p.paperSource), p.paperSource != base.paperSource},
        {"top-margin", "top-margin " + Int(p.topMargin), p.topMargin != base.topMargin},
        {"bottom-margin", "bottom-margin " + Int(p.bottomMargin), p.bottomMargin != base.bottomMargin},
        {"left-margin", "left-margin " + Int(p.leftMargin), p.leftMargin != base.leftMargin},
        {"right-margin", "right-margin " + Int(p.rightMargin), p.rightMargin != base.rightMargin},
    };
  }

  // `pageBase`: the page a subreport starts from (its main report's).
  void Body(const Template& t, int d, const PageSetup& pageBase, const ReportObject* subreport) {
    const CommentMap& c = t.comments;
    // The pass line exists only inside a subreport that has a link parameter.
    if (subreport && !subreport->linkParameter.empty())
      Line(d, "pass " + subreport->linkColumn.Text() + " ?" + subreport->linkParameter, Find(c, "pass"));
    for (const ReturnDef& r : t.returns)
      Line(d, "return " + r.name + " " + (r.value ? r.value->Text() : ""), Find(r.comments, ""));
    Top("title", false);
    // The title is written when it is non-empty or has comments, so a commented empty title comes
    // back as "".
    if (!t.title.empty() || Find(c, "title")) Line(d, "title " + Quote(t.title), Find(c, "title"));

    // A sheet's paper is written with the sheet; its page holds only what is inside each label.
    PageSetup page = t.page;
    // The paper fields are reset to their defaults so that the page block leaves them out; Labels
    // writes them against the stock sheet's paper instead.
    if (t.labels) {
      const PageSetup none;
      page.paperSize = none.paperSize;
      page.orientation = none.orientation;
      page.customWidth = none.customWidth;
      page.customHeight = none.customHeight;
    }
    Top("page", true);
    Block(d, "page", c, "page", "page ", "page }", PageStatements(page, pageBase), Empty::Omit);

    const PrinterSetting printer;
    Top("printer", true);
    Block(d, "printer", c, "printer", "printer ", "printer }",
          {{"driver", "driver " + Quote(t.printer.driver), t.printer.driver != printer.driver},
           {"device", "device " + Quote(t.printer.device), !t.printer.device.empty()},
           {"port", "port " + Quote(t.printer.port), !t.printer.port.empty()}},
          Empty::Omit);
    const ExportDefaults exported;
    const ExportDefaults& e = t.exportDefaults;
    Top("export", true);
    Block(d, "export", c, "export", "export ", "export }",
          {{"format", "format " + Int(e.formatType), e.formatType != exported.formatType},
           {"destination", "destination " + Int(e.destinationType), e.destinationType != exported.destinationType},
           {"file", "file " + Quote(e.diskFileName), !e.diskFileName.empty()}},
          Empty::Omit);
    Top("labels", true);
    if (t.labels) Labels(t, d);

    for (const TableDef& table : t.tables) {
      Top("table", true);
      std::vector<Statement> s = {{"provider", "provider " + Quote(table.provider), !table.provider.empty()},
                                  {"data-source", "data-source " + Quote(table.dataSource), !table.dataSource.empty()},
                                  {"catalog", "catalog " + Quote(table.catalog), !table.catalog.empty()},
                                  {"user", "user " + Quote(table.user), !table.user.empty()}};
      if (const auto& csv = table.csv) {
        // The csv line has no third value, so it is always written: a parameter as ?name,
        // otherwise the quoted file.
        s.push_back({"csv", "csv " + (csv->parameter.empty() ? Quote(csv->file) : "?" + csv->parameter)});
        // A tab separator is written as the word tab. A separator of 0 counts as unset and is
        // written only if it has comments.
        const std::string sep = csv->separator == '\t' ? "tab" : std::string(1, csv->separator);
        s.push_back({"separator", "separator " + Quote(sep), csv->separator != 0});
        s.push_back({"encoding", "encoding " + Quote(csv->encoding), !csv->encoding.empty()});
        for (const CsvColumnDef& col : csv->columns) {
          static const char* const kTypes[] = {"text", "number", "date"};
          // Each column gets the keyword "column <name>", so comments are kept per column. The
          // type indexes the three words in enum order.
          s.push_back({"column " + col.name, "column " + col.name + " " + kTypes[static_cast<int>(col.type)]});
        }
      }
      // With Bare, a table with nothing set is the single line "table name".
      Block(d, "table " + table.name, table.comments, "", "", "}", s, Empty::Bare);
    }
    for (const LinkDef& l : t.links) {
      Top("link", false);
      Line(d, std::string("link ") + (l.outer ? "outer " : "") + l.from.Text() + " = " + l.to.Text(),
           Find(l.comments, ""));
    }
    for (const ParameterDef& p : t.parameters) {
      Top("parameter", true);
      std::vector<Statement> s = {
          {"prompt", "prompt " + Quote(p.prompt), !p.prompt.empty()},
          {"type", "type " + TypeWord(p.valueType)},  // always: what the parameter is
          {"multiple", std::string("multiple ") + (p.multipleValues ? "yes" : "no"), p.multipleValues}};
      for (const Variant& v : p.defaults) s.push_back({"default", "default " + Value(v)});
      // Comments of the defaults go with the first.
      for (size_t k = s.size(); k-- > 4;) s[k].keyword = "default #";
      // The type line is always needed, so a parameter always has braces.
      Block(d, "parameter " + p.name, p.comments, "", "", "}", s, Empty::Block);
    }
    for (const SelectionDef& s : t.selection) {
      std::string value;
      // The operand is written as ?name for a parameter, as the column's text, or as a constant in
      // Value's form.
      switch (s.value.kind) {
        case Operand::Kind::Parameter: value = "?" + s.value.parameter; break;
        case Operand::Kind::Column: value = s.value.column.Text(); break;
        case Operand::Kind::Constant: value = Value(s.value.constant); break;
      }
      Top("select", false);
      Line(d, "select " + s.column.Text() + " " + s.op + " " + value, Find(s.comments, ""));
    }
    if (!t.orderBy.empty()) {
      std::string line = "order";
      for (const ColumnRef& col : t.orderBy) line += " " + col.Text();
      Top("order", false);
      Line(d, line, Find(c, "order"));
    }
    Top("order-as-given", false);
    if (t.orderAsGiven)
      Line(d, "order-as-given " + t.orderAsGiven->column.Text() + " ?" + t.orderAsGiven->parameter,
           Find(c, "order-as-given"));
    Top("when-no-data", false);
    // Print is the default policy, so only refuse is written unless the statement has comments.
    if (t.noData == NoDataPolicy::Refuse || Find(c, "when-no-data"))
      Line(d, std::string("when-no-data ") + (t.noData == NoDataPolicy::Refuse ? "refuse" : "print"),
           Find(c, "when-no-data"));
    // Groups come before top-level areas, and each group writes its own header and footer areas
    // inside its block.
    for (size_t g = 0; g < t.groups.size(); ++g) {
      Top("group", true);
      Group(t, static_cast<int>(g), d, page);
    }
    for (const AreaDef& area : t.areas)
      if (area.group < 0) {
        Top("area", true);
        Area(area, std::string("area ") + AreaWord(area.kind), d, page);
      }
  }

  void Labels(const Template& t, int d) {
    const LabelSheetDef& s = *t.labels;
    // When no stock sheet is named or none is found, base keeps the LabelSheetDef defaults except
    // the pitch, which is set to the label size. The pitch is then written only when labels are
    // spaced differently from their size.
    const StockSheet* stock = s.stock.empty() ? nullptr : FindStockSheet(s.stock);
    LabelSheetDef base;
    PageSetup paperBase;
    // With a stock sheet, each value equal to the stock's value counts as not needed.
    if (stock) {
      paperBase = stock->paper;
      base.columns = stock->columns;
      base.rows = stock->rows;
      base.labelWidth = stock->labelWidth;
      base.labelHeight = stock->labelHeight;
      base.leftMargin = stock->leftMargin;
      base.topMargin = stock->topMargin;
      base.horizontalPitch = stock->horizontalPitch;
      base.verticalPitch = stock->verticalPitch;
      base.shape = stock->shape;
      base.cornerRadius = stock->cornerRadius;
    } else {
      base.horizontalPitch = s.labelWidth;
      base.verticalPitch = s.labelHeight;
    }
    const PageSetup& p = t.page;
    std::vector<Statement> st;
    if (stock) st.push_back({"sheet", "sheet " + (IsPlainWord(s.stock) ? s.stock : Quote(s.stock))});
    // This is never needed, so it appears only to carry a comment under "labels unit".
    st.push_back({"unit", "unit twips", false});
    st.push_back({"paper-size", "paper-size " + Int(p.paperSize), p.paperSize != paperBase.paperSize});
    st.push_back({"custom-size", "custom-size " + Int(p.customWidth) + " " + Int(p.customHeight),
                  p.customWidth != paperBase.customWidth || p.customHeight != paperBase.customHeight});
    st.push_back({"orientation", std::string("orientation ") + (p.orientation == paper::kLandscape ? "landscape" : "portrait"),
                  p.orientation != paperBase.orientation});
    st.push_back({"grid", "grid " + Int(s.columns) + " " + Int(s.rows), s.columns != base.columns || s.rows != base.rows});
    st.push_back({"label-size", "label-size " + Number(s.labelWidth) + " " + Number(s.labelHeight),
                  !stock || s.labelWidth != base.labelWidth || s.labelHeight != base.labelHeight});
    st.push_back({"margins", "margins " + Number(s.leftMargin) + " " + Number(s.topMargin),
                  s.leftMargin != base.leftMargin || s.topMargin != base.topMargin ||
                      std::signbit(s.leftMargin) || std::signbit(s.topMargin)});
    st.push_back({"pitch", "pitch " + Number(s.horizontalPitch) + " " + Number(s.verticalPitch),
                  s.horizontalPitch != base.horizontalPitch || s.verticalPitch != base.verticalPitch ||
                      std::signbit(s.horizontalPitch) || std::signbit(s.verticalPitch)});
    st.push_back({"order", std::string("order ") + (s.downFirst ? "down" : "across"), s.downFirst});
    st.push_back({"shape", std::string("shape ") + (s.shape == LabelShape::Round ? "round" : "rectangle"),
                  s.shape != base.shape});
    st.push_back({"corner-radius", "corner-radius " + Number(s.cornerRadius),
                  s.cornerRadius != base.cornerRadius || std::signbit(s.cornerRadius)});
    // A parameter leaves the number given before it in place.
    const auto numberOrParameter = [&](const std::string& keyword, int32_t number, const std::string& parameter) {
      // With both a parameter and a number other than 1, both are kept. For example, copies 3 with
      // parameter n writes "copies 3" under the key "copies #" and then "copies ?n".
      if (!parameter.empty() && number != 1) st.push_back({keyword + " #", keyword + " " + Int(number)});
      st.push_back({keyword, keyword + " " + (parameter.empty() ? Int(number) : "?" + parameter),
                    number != 1 || !parameter.empty()});
    };
    numberOrParameter("first-position", s.firstPosition, s.firstPositionParameter);
    numberOrParameter("copies", s.copies, s.copiesParameter);
    st.push_back({"collate", "collate", s.collate});
    st.push_back({"outline", "outline", s.outline});
    // With Empty::Block, the labels block keeps its braces even when every setting is at its base.
    Block(d, "labels", t.comments, "labels", "labels ", "labels }", st, Empty::Block);
  }

  void Group(const Template& t, int index, int d, const PageSetup& page) {
    const GroupDef& g = t.groups[static_cast<size_t>(index)];
    Line(d, "group " + g.name + " {", Find(g.comments, ""));
    bool firstBy = true, firstFormula = true;
    // k advances inside the body: a formula key takes one step, while a run of consecutive column
    // keys is gathered into one by line. For example, keys a, b descending, f(), c give "by a b
    // descending", "by-formula f()" and "by c".
    for (size_t k = 0; k < g.keys.size();) {
      const GroupKey& key = g.keys[k];
      if (key.formula) {
        // A key whose text starts with a sort word keeps it by naming its own.
        const std::string& text = key.formula->Text();
        const auto startsWith = [&](const std::string& word) {
          return text.size() > word.size() && text.compare(0, word.size(), word) == 0 &&
                 (text[word.size()] == ' ' || text[word.size()] == '\t');
        };
        std::string line = "by-formula ";
        if (key.descending) line += "descending ";
        else if (startsWith("descending") || startsWith("ascending")) line += "ascending ";
        // Only the first by-formula line and the first by line take the comments stored under
        // those keys.
        Line(d + 1, line + text, firstFormula ? Find(g.comments, "by-formula") : nullptr);
        firstFormula = false;
        ++k;
        continue;
      }
      std::string line = "by";
      for (; k < g.keys.size() && !g.keys[k].formula; ++k)
        line += " " + g.keys[k].column.Text() + (g.keys[k].descending ? " descending" : "");
      Line(d + 1, line, firstBy ? Find(g.comments, "by") : nullptr);
      firstBy = false;
    }
    // Each flag is written when it is set or has comments.
    if (g.keepTogether || Find(g.comments, "keep-together")) Line(d + 1, "keep-together", Find(g.comments, "keep-together"));
    if (g.repeatHeader || Find(g.comments, "repeat-header")) Line(d + 1, "repeat-header", Find(g.comments, "repeat-header"));
    if (g.newPage || Find(g.comments, "new-page")) Line(d + 1, "new-page", Find(g.comments, "new-page"));
    if (g.resetPageNumber || Find(g.comments, "reset-page-number"))
      Line(d + 1, "reset-page-number", Find(g.comments, "reset-page-number"));
    if (g.minSpace != 0 || Find(g.comments, "min-space"))
      Line(d + 1, "min-space " + Int(g.minSpace), Find(g.comments, "min-space"));
    // footer-position names either value, so a commented default is written as after-rows.
    if (g.footerAtBottom || Find(g.comments, "footer-position"))
      Line(d + 1, std::string("footer-position ") + (g.footerAtBottom ? "bottom" : "after-rows"),
           Find(g.comments, "footer-position"));
    for (const AreaDef& area : t.areas)
      if (area.group == index) Area(area, area.kind == AreaKind::GroupHeader ? "header" : "footer", d + 1, page);
    Close(d, Find(g.comments, "}"));
  }

  void Area(const AreaDef& area, const std::string& opener, int d, const PageSetup& page) {
    Line(d, opener + " {", Find(area.comments, ""));
    for (const SectionDef& s : area.sections) Section(s, d + 1, page);
    Close(d, Find(area.comments, "}"));
  }

  void Section(const SectionDef& s, int d, const PageSetup& page) {
    const CommentMap& c = s.comments;
    Line(d, s.name.empty() ? "section {" : "section " + s.name + " {", Find(c, ""));
    Line(d + 1, "height " + Int(s.height), Find(c, "height"));
    if (s.suppress || Find(c, "suppress")) Line(d + 1, "suppress", Find(c, "suppress"));
    // suppress-if appears only when there is a condition; a comment alone does not bring it out.
    if (s.suppressIf) Line(d + 1, "suppress-if " + s.suppressIf->Text(), Find(c, "suppress-if"));
    if (s.newPageAfter || Find(c, "new-page-after")) Line(d + 1, "new-page-after", Find(c, "new-page-after"));
    if (s.keepTogether || Find(c, "keep-together")) Line(d + 1, "keep-together", Find(c, "keep-together"));
    for (const ReportObject& o : s.objects) Object(o, d + 1, page);
    Close(d, Find(c, "}"));
  }

  // Gives the text after the placement: ?name for a parameter, a keyword for each page value, or
  // the formula text. A summary is written as its kind word, then the operand and any per or each
  // name; a running sum of x per g gives "running sum x per g".
  static std::string Source(const ReportObject& o) {
    switch (o.source) {
      case FieldSource::Column: return o.column.Text();
      case FieldSource::Parameter: return "?" + o.parameter;
      case FieldSource::PrintDate: return "print-date";
      case FieldSource::PageNumber: return "page-number";
      case FieldSource::TotalPages: return "page-count";
      case FieldSource::PageOfPages: return "page-n-of-m";
      case FieldSource::Formula: return o.formula ? o.formula->Text() : "";
      case FieldSource::Summary: {
        static const char* const kKinds[] = {"sum", "count", "average", "minimum", "maximum"};
        const SummaryDef& m = o.summary;
        std::string s = m.running ? "running " : "";
        s += kKinds[static_cast<int>(m.kind)];
        s += " " + m.operand.Text();
        if (!m.perName.empty()) s += " per " + m.perName;
        if (!m.eachName.empty()) s += " each " + m.eachName;
        return s;
      }
    }
    return "";
  }

  static std::string FontText(const FontStyle& f) {
    // Gives the quoted family, the size in Number's form, then the bold and italic words, e.g.
    // font "Arial" 10 bold.
    return "font " + Quote(f.family) + " " + Number(f.size) + (f.bold ? " bold" : "") + (f.italic ? " italic" : "");
  }

  void Object(const ReportObject& o, int d, const PageSetup& page) {
    // The placement is x, y, width, height with a trailing space; trailing spaces are trimmed
    // below, so kinds with nothing after the placement end cleanly.
    const std::string place = " " + Int(o.x) + " " + Int(o.y) + " " + Int(o.width) + " " + Int(o.height) + " ";
    std::string head;
    switch (o.kind) {
      case objectkind::kText: head = "text" + place + Quote(o.text); break;
      case objectkind::kField:
        head = (o.source == FieldSource::Formula ? "formula" : "field") + place + Source(o);
        break;
      case objectkind::kLine: head = "line" + place; break;
      case objectkind::kBox: head = "box" + place; break;
      case objectkind::kBarcode: {
        std::string keyword;
        // The last matching entry in Symbologies() gives the keyword; if none matches, the keyword
        // is empty.
        for (const SymbologyNames& s : Symbologies())
          if (s.symbology == o.symbology) keyword = s.keyword;
        head = "barcode" + place + keyword + " " + Source(o);
        break;
      }
      case objectkind::kImage:
        // An image names either a quoted file or, when the file is empty, its column.
        head = "image" + place + (o.imageFile.empty() ? o.column.Text() : Quote(o.imageFile));
        break;
      case objectkind::kSubreport: head = "subreport" + place + o.name; break;
    }
    while (!head.empty() && head.back() == ' ') head.pop_back();
    const CommentMap& c = o.comments;
    // A subreport's body is written as a nested template, with this page as the base for its page
    // block.
    if (o.kind == objectkind::kSubreport) {
      Line(d, head + " {", Find(c, ""));
      if (o.subreport) Body(*o.subreport, d + 1, page, &o);
      Close(d, Find(c, "}"));
      return;
    }
    std::vector<Statement> options;
    const bool image = o.kind == objectkind::kImage;
    options.push_back({"name", "name " + Quote(o.name), !o.name.empty()});
    // Images take no font, decimals, shrink, grow, width, human-readable or color options.
    if (!image) options.push_back({"font", FontText(o.font), !(o.font == FontStyle{})});
    static const char* const kAligns[] = {"left", "center", "right"};
    // The default alignment is center for images and left for everything else.
    options.push_back({"align", std::string("align ") + kAligns[static_cast<int>(o.align)],
                       o.align != (image ? Align::Center : Align::Left)});
    if (!image) {
      // A negative decimals count is treated as unset.
      options.push_back({"decimals", "decimals " + Int(o.decimals), o.decimals >= 0});
      options.push_back({"shrink", o.shrinkTo == kDefaultShrinkTo ? "shrink" : "shrink " + Number(o.shrinkTo), o.shrinkTo > 0});
      options.push_back({"grow", "grow", o.grow});
      options.push_back({"width", "width " + Int(o.lineWidth), o.lineWidth != 20});
      // human-readable is needed only when on; the "no" form appears only when an off setting has
      // comments.
      options.push_back({"human-readable", o.humanReadable ? "human-readable" : "human-readable no", o.humanReadable});
      options.push_back({"color", "color " + Color(o.color), o.color != 0});
    }
    if (o.suppressIf) options.push_back({"suppress-if", "suppress-if " + o.suppressIf->Text()});
    std::vector<std::pair<const Statement*, const Comments*>> written;
    for (const Statement& s : options) {
      const Comments* sc = Find(c, s.keyword);
      if (s.needed || sc) written.emplace_back(&s, sc);
    }
    // With no options, no formats and no end comments, the object is a single line without braces.
    if (written.empty() && o.formats.empty() && !Find(c, "}")) {
      Line(d, head, Find(c, ""));
      return;
    }
    Line(d, head + " {", Find(c, ""));
    for (const auto& [s, sc] : written) Line(d + 1, s->text, sc);
    for (const ConditionalFormat& f : o.formats) {
      std::vector<Statement> st;
      if (f.font) st.push_back({"font", FontText(*f.font)});
      if (f.bold) st.push_back({"bold", "bold"});
      if (f.italic) st.push_back({"italic", "italic"});
      if (f.color) st.push_back({"color", "color " + Color(*f.color)});
      // Each conditional format becomes a when block holding only the overrides it sets;
      // Empty::Block writes a format with none as an empty braced block.
      Block(d + 1, "when " + (f.condition ? f.condition->Text() : ""), f.comments, "", "", "}", st, Empty::Block);
    }
    Close(d, Find(c, "}"));
  }

  std::string out_;
  // The kind and block flag of the pending Top and of the last top-level statement written, used
  // by the blank-line rule in Line.
  std::string nextKind_, lastKind_;
  bool nextBlock_ = false, lastBlock_ = false;
};

}  // namespace

// A fresh Writer is made on each call, since Run moves its buffer out and the blank-line state
// must start empty.
std::string WriteTemplate(const Template& t) { return Writer().Run(t); }

}  // namespace tarvonel::engine
