// Areas, groups, sections and the objects they print, expressions and
// subreports included.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "engine/expr/expression.h"
#include "engine/paint/barcode.h"
#include "engine/paint/image.h"
#include "engine/template/builder.h"

namespace tarvonel::engine::tpl {

// Reads `area KIND { section ... }`. There is one area per kind; its sections are built in file
// order, and the area is inserted at its rank rather than at the end.
void Builder::Area(const Node& n, Template& t) {
  Args a(n, fail_);
  static const std::vector<std::string> kKinds = {"report-header", "page-header", "details", "page-footer",
                                                  "report-footer", "last-page-footer", "no-data"};
  // Listed in the same order as kKinds, so the choice index maps a keyword to its kind.
  static const AreaKind kAreaKinds[] = {AreaKind::ReportHeader,  AreaKind::PageHeader,     AreaKind::Details,
                                        AreaKind::PageFooter,    AreaKind::ReportFooter,   AreaKind::LastPageFooter,
                                        AreaKind::NoData};
  AreaDef area;
  const size_t kind = a.Choice(kKinds, "o tipo de área (" + ChoiceText(kKinds) + ")");
  area.kind = kAreaKinds[kind];
  area.name = kKinds[kind];
  a.End();
  NeedBlock(n);
  // Duplicates are checked against the areas already inserted. Group header and footer kinds are
  // not in kKinds, so they never clash here.
  for (const AreaDef& other : t.areas)
    if (other.kind == area.kind) fail_.At(n.args[0].pos, "esperado: uma só área \"" + area.name + "\"");
  for (const Node& c : n.children) {
    if (c.head.text != "section") Unknown(c, {"section"}, "area");
    area.sections.push_back(Section(c, t));
  }
  // Section statements keep their own comments in their SectionDef, so they are left out of the
  // area's.
  KeepBlockComments(area.comments, n, {"section"});
  InsertArea(t, std::move(area));
}

// Areas print in the order of their kinds, whatever the file's order.
std::pair<int, int> Builder::Rank(const AreaDef& a) {
  // The pairs compare by kind order, then by the second value. Group headers run outer to inner;
  // group footers run inner to outer through the negated index. With groups 0 and 1, the order is
  // header 0, header 1, details, footer 1, footer 0.
  switch (a.kind) {
    case AreaKind::ReportHeader: return {0, 0};
    case AreaKind::PageHeader: return {1, 0};
    case AreaKind::GroupHeader: return {2, a.group};
    case AreaKind::Details: return {3, 0};
    case AreaKind::GroupFooter: return {4, -a.group};
    case AreaKind::PageFooter: return {5, 0};
    // The last-page footer sorts just after the page footer.
    case AreaKind::LastPageFooter: return {5, 1};
    case AreaKind::ReportFooter: return {6, 0};
    case AreaKind::NoData: return {7, 0};
  }
  return {7, 0};
}

// The new area goes after every area of equal or lower rank, so areas of the same rank keep the
// order they arrive in.
void Builder::InsertArea(Template& t, AreaDef area) {
  auto it = t.areas.begin();
  while (it != t.areas.end() && Rank(*it) <= Rank(area)) ++it;
  t.areas.insert(it, std::move(area));
}

// group Name { by Tabela.Coluna [descending] ...; keep-together; repeat-header;
//              header { section ... } footer { section ... } }
void Builder::Group(const Node& n, Template& t) {
  Args a(n, fail_);
  GroupDef g;
  g.pos = n.head.pos;
  const Token& nameTok = a.Peek("o nome do grupo");
  g.name = a.Word("o nome do grupo");
  // "page" and "report" are the other levels after `per`, so a group may not take either name.
  if (g.name == "page" || g.name == "report" || g.name.find('.') != std::string::npos)
    fail_.At(nameTok.pos, "esperado: um nome de grupo sem \".\" que não seja \"page\" nem \"report\", encontrado \"" +
                              g.name + "\"");
  // Compared ignoring case, as the group lookups in ResolveSummaries are.
  for (const GroupDef& other : t.groups)
    if (text::EqualsIgnoreCase(other.name, g.name))
      fail_.At(nameTok.pos, "esperado: um nome de grupo novo, \"" + g.name + "\" já existe");
  a.End();
  NeedBlock(n);
  // The index this group will have once pushed; its header and footer areas record it.
  const int index = static_cast<int>(t.groups.size());
  // Header and footer areas are collected here and inserted only after the group has been added.
  std::vector<AreaDef> areas;
  bool seenHeader = false, seenFooter = false;
  for (const Node& c : n.children) {
    const std::string& k = c.head.text;
    if (k == "by") {
      Args ca(c, fail_);
      NoBlock(c);
      // One `by` line may give several keys. Each column may be followed by `ascending` or
      // `descending`; without either word, GroupKey's own default is kept.
      do {
        GroupKey key;
        key.column = Column(ca, t);
        if (ca.More() && ca.Peek("").kind == Tok::Word &&
            (ca.Peek("").text == "ascending" || ca.Peek("").text == "descending"))
          key.descending = ca.Take("").text == "descending";
        g.keys.push_back(key);
      } while (ca.More());
    } else if (k == "by-formula") {
      // `by-formula [descending] EXPRESSION`: one key computed from the row.
      Args ca(c, fail_);
      NoBlock(c);
      // The key's position among the group's keys numbers its hidden column.
      g.keys.push_back(FormulaKey(ca, t, g.name, g.keys.size()));
      ca.End();
    } else if (k == "keep-together" || k == "repeat-header" || k == "new-page" || k == "reset-page-number") {
      Args(c, fail_).End();
      NoBlock(c);
      (k == "keep-together" ? g.keepTogether : k == "repeat-header" ? g.repeatHeader
                                           : k == "new-page"      ? g.newPage
                                                                  : g.resetPageNumber) = true;
    } else if (k == "min-space") {
      Args ca(c, fail_);
      NoBlock(c);
      g.minSpace = ca.Int("o espaço mínimo em twips", 0, 1000000);
      ca.End();
    } else if (k == "footer-position") {
      Args ca(c, fail_);
      NoBlock(c);
      g.footerAtBottom = ca.Choice({"after-rows", "bottom"}, "\"after-rows\" ou \"bottom\"") == 1;
      ca.End();
    } else if (k == "header" || k == "footer") {
      // Each group allows only one header and one footer.
      Once(c, k == "header" ? seenHeader : seenFooter);
      Args(c, fail_).End();
      NeedBlock(c);
      AreaDef area;
      area.kind = k == "header" ? AreaKind::GroupHeader : AreaKind::GroupFooter;
      area.name = (k == "header" ? "group-header " : "group-footer ") + g.name;
      area.group = index;
      for (const Node& sc : c.children) {
        if (sc.head.text != "section") Unknown(sc, {"section"}, k);
        area.sections.push_back(Section(sc, t));
      }
      KeepBlockComments(area.comments, c, {"section"});
      areas.push_back(std::move(area));
    } else {
      Unknown(c, {"by", "by-formula", "keep-together", "repeat-header", "new-page", "reset-page-number", "min-space",
                  "footer-position", "header", "footer"},
              "group");
    }
  }
  // A group needs at least one key, from `by` or `by-formula`.
  if (g.keys.empty()) fail_.At(n.head.pos, "esperado: \"by\" com a chave do grupo em \"group\"");
  KeepBlockComments(g.comments, n, {"header", "footer"});
  t.groups.push_back(std::move(g));
  // The areas go in by rank, among those already in the template.
  for (AreaDef& area : areas) InsertArea(t, std::move(area));
}

GroupKey Builder::FormulaKey(Args& a, const Template& t, const std::string& group, size_t index) {
  GroupKey key;
  // The token is copied rather than referenced, since its text and position are trimmed below.
  Token tok = a.Take("uma expressão");
  if (tok.kind != Tok::Expr) fail_.Expected(tok, "uma expressão");
  // An optional "descending" (or "ascending") before the expression.
  for (const char* word : {"descending", "ascending"}) {
    const size_t n = std::string_view(word).size();
    // The word must be followed by a space or tab. For `descending  Pedidos.Total` with two
    // spaces, skip becomes 12, the text becomes `Pedidos.Total` and the column moves 12 places
    // right, so parse errors still point into the file.
    if (tok.text.size() > n && tok.text.compare(0, n, word) == 0 && (tok.text[n] == ' ' || tok.text[n] == '\t')) {
      key.descending = word[0] == 'd';
      size_t skip = n;
      while (skip < tok.text.size() && (tok.text[skip] == ' ' || tok.text[skip] == '\t')) ++skip;
      tok.text.erase(0, skip);
      tok.pos.column += static_cast<int>(skip);
    }
  }
  key.formula = std::make_shared<const Expression>(Expression::Parse(tok.text, fail_.File(), tok.pos));
  for (const ExpressionReference& r : key.formula->References()) {
    // The tables must be declared before the group. Unlike in ExpressionArg, a value returned by a
    // subreport is not accepted here.
    if (r.kind == ExpressionReference::Kind::Column && !t.FindTable(r.column.table))
      fail_.At(r.pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + r.column.table + "\"");
    // Parameters may be declared later, so they are only recorded.
    if (r.kind == ExpressionReference::Kind::Parameter) pendingParams_.emplace_back(r.parameter, r.pos);
    if (r.kind == ExpressionReference::Kind::PageNumber || r.kind == ExpressionReference::Kind::TotalPages)
      fail_.At(r.pos, "esperado: uma chave que só dependa da linha em \"by-formula\", encontrado um valor da página");
  }
  // Totals depend on many rows, not only the current one.
  if (const auto calls = key.formula->Aggregates(); !calls.empty())
    fail_.At(calls.front()->pos, "esperado: uma chave que só dependa da linha em \"by-formula\", encontrado o total " +
                                     calls.front()->Name());
  // Its values are kept in a column of their own, which no table has.
  key.column = {"", "#" + group + "#" + std::to_string(index + 1)};
  return key;
}

SectionDef Builder::Section(const Node& n, Template& t) {
  Args a(n, fail_);
  SectionDef s;
  // The section's name is optional.
  if (a.More()) s.name = a.Word("o nome da secção");
  a.End();
  NeedBlock(n);
  bool seenHeight = false;
  static const std::vector<std::string> kAllowed = {"height", "suppress", "suppress-if", "new-page-after",
                                                    "keep-together", "text", "field", "formula", "line", "box",
                                                    "barcode", "image", "subreport"};
  for (const Node& c : n.children) {
    const std::string& k = c.head.text;
    if (k == "height") {
      Args ca(c, fail_);
      NoBlock(c);
      s.height = ca.Int("a altura da secção em twips", 0, 1000000);
      ca.End();
      seenHeight = true;
    } else if (k == "suppress" || k == "new-page-after" || k == "keep-together") {
      Args(c, fail_).End();
      NoBlock(c);
      (k == "suppress" ? s.suppress : k == "new-page-after" ? s.newPageAfter : s.keepTogether) = true;
    } else if (k == "suppress-if") {
      Args ca(c, fail_);
      NoBlock(c);
      // Condition refuses TotalPages, since conditions decide the layout.
      s.suppressIf = Condition(ca, t, "suppress-if");
      ca.End();
    } else if (k == "text" || k == "field" || k == "formula" || k == "line" || k == "box" || k == "barcode" || k == "image" ||
               k == "subreport") {
      // Object reads both the object's statement and its block.
      s.objects.push_back(Object(c, t));
    } else {
      Unknown(c, kAllowed, "section");
    }
  }
  // Every section must state its height.
  if (!seenHeight) fail_.At(n.head.pos, "esperado: \"height\" na secção");
  KeepBlockComments(s.comments, n, {"text", "field", "formula", "line", "box", "barcode", "image", "subreport"});
  return s;
}

// summaries is true for `field`, which then also accepts totals and page-n-of-m. A barcode's
// source is limited to columns, parameters, the print date, the page number and the page count.
void Builder::Field(Args& a, ReportObject& o, const Template& t, bool summaries) {
  static const std::string kBarcode =
      "a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number ou page-count)";
  static const std::string kField =
      "a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number, page-count, page-n-of-m, "
      "sum, count, average, minimum, maximum ou running)";
  const std::string& what = summaries ? kField : kBarcode;
  const Token& tok = a.Take(what);
  static const std::vector<std::string> kSummaries = {"sum", "count", "average", "minimum", "maximum"};
  // Looked up for any token, but only used when the token is a word and summaries is on.
  const auto kindOf = std::find(kSummaries.begin(), kSummaries.end(), tok.text);
  if (summaries && tok.kind == Tok::Word && (tok.text == "running" || kindOf != kSummaries.end())) {
    o.source = FieldSource::Summary;
    SummaryDef& m = o.summary;
    // `sum Pedidos.Total` names the kind directly, while `running sum Pedidos.Total` reads the
    // kind from the word after `running`.
    m.running = tok.text == "running";
    const size_t kind = m.running ? a.Choice(kSummaries, "o resumo (" + ChoiceText(kSummaries) + ")")
                                  : static_cast<size_t>(kindOf - kSummaries.begin());
    // The index is cast directly, so SummaryKind is taken in the order of kSummaries.
    m.kind = static_cast<SummaryKind>(kind);
    m.operand = Column(a, t);
    // Optional `per NAME` and `each NAME`, in either order and each at most once. The names are
    // only stored here and resolved in ResolveSummaries, since groups may come later.
    while (a.More()) {
      const size_t word = a.Choice({"per", "each"}, "\"per\", \"each\" ou o fim da linha");
      const std::string whatName = word == 0 ? "\"page\", \"report\" ou o nome de um grupo" : "o nome de um grupo";
      const Token& name = a.Take(whatName);
      if (name.kind != Tok::Word) fail_.Expected(name, whatName);
      std::string& slot = word == 0 ? m.perName : m.eachName;
      if (!slot.empty())
        fail_.At(name.pos, "esperado: o fim da linha, \"" + std::string(word == 0 ? "per" : "each") + "\" já foi dado");
      slot = name.text;
      (word == 0 ? m.perPos : m.eachPos) = name.pos;
    }
  } else if (summaries && tok.kind == Tok::Word && tok.text == "page-n-of-m") {
    o.source = FieldSource::PageOfPages;
  } else if (tok.kind == Tok::Param) {
    o.source = FieldSource::Parameter;
    o.parameter = tok.text;
    pendingParams_.emplace_back(tok.text, tok.pos);
  } else if (tok.kind == Tok::Word && tok.text == "print-date") {
    o.source = FieldSource::PrintDate;
  } else if (tok.kind == Tok::Word && tok.text == "page-number") {
    o.source = FieldSource::PageNumber;
  } else if (tok.kind == Tok::Word && tok.text == "page-count") {
    o.source = FieldSource::TotalPages;
  } else if (tok.kind == Tok::Word && tok.text.find('.') != std::string::npos) {
    o.source = FieldSource::Column;
    o.column = ColumnOf(tok, t);
  } else {
    fail_.Expected(tok, what);
  }
}

ReportObject Builder::Object(const Node& n, const Template& t) {
  Args a(n, fail_);
  ReportObject o;
  o.pos = n.head.pos;
  const std::string& k = n.head.text;
  // Every object starts with four integers in twips: x, y, width and height. For a line, the last
  // two are the offsets to its other end and may be negative.
  o.x = a.Int("a posição horizontal em twips", -1000000, 1000000);
  o.y = a.Int("a posição vertical em twips", -1000000, 1000000);
  o.width = a.Int(k == "line" ? "o deslocamento horizontal em twips" : "a largura em twips", k == "line" ? -1000000 : 0, 1000000);
  o.height = a.Int(k == "line" ? "o deslocamento vertical em twips" : "a altura em twips", k == "line" ? -1000000 : 0, 1000000);
  if (k == "text") {
    o.kind = objectkind::kText;
    o.text = a.String("o texto");
  } else if (k == "field") {
    o.kind = objectkind::kField;
    Field(a, o, t, /*summaries=*/true);
  } else if (k == "formula") {
    o.kind = objectkind::kField;
    o.source = FieldSource::Formula;
    o.formula = ExpressionArg(a, t, "formula", false);
  } else if (k == "line") {
    o.kind = objectkind::kLine;
  } else if (k == "box") {
    o.kind = objectkind::kBox;
  } else if (k == "barcode") {
    o.kind = objectkind::kBarcode;
    o.symbology = SymbologyOf(a);
    Field(a, o, t);
  } else if (k == "image") {
    o.kind = objectkind::kImage;
    o.align = Align::Center;  // an image sits in the middle of its box unless told
    ImageSource(a, o, t);
  } else {
    o.kind = objectkind::kSubreport;
    // ResolveReturned later matches this name, ignoring case, against the tables named in
    // expressions.
    o.name = a.Word("o nome do sub-relatório");
  }
  a.End();
  // A subreport's block is its own template body, so it is not read as object options.
  if (o.kind == objectkind::kSubreport) {
    Subreport(n, o, t);
    // The statements of its block are its template's.
    KeepComments(o.comments, "", n.comments);
    KeepComments(o.comments, "}", n.endComments);
    return o;
  }
  for (const Node& c : n.children) {
    Args ca(c, fail_);
    const std::string& ok = c.head.text;
    // An image accepts only align, name and suppress-if; anything else is refused before the
    // shared handling below.
    if (o.kind == objectkind::kImage && ok != "align" && ok != "name" && ok != "suppress-if")
      Unknown(c, {"align", "name", "suppress-if"}, k);
    // `when` carries its own block, so it is handled before NoBlock.
    if (ok == "when") {
      When(c, ca, o, t);
      continue;
    }
    NoBlock(c);
    if (ok == "font") {
      o.font.family = ca.String("a família da letra");
      o.font.size = ca.Real("o tamanho em pontos", 1, 400);
      while (ca.More()) {
        const size_t style = ca.Choice({"bold", "italic"}, "\"bold\", \"italic\" ou o fim da linha");
        (style == 0 ? o.font.bold : o.font.italic) = true;
      }
    } else if (ok == "align") {
      // The index is cast directly, so this relies on Align following the order left, center,
      // right.
      o.align = static_cast<Align>(ca.Choice({"left", "center", "right"}, "\"left\", \"center\" ou \"right\""));
    } else if (ok == "grow") {
      o.grow = true;
    } else if (ok == "shrink") {
      // A given size may be 1 to 400 points; a bare `shrink` uses kDefaultShrinkTo.
      o.shrinkTo = ca.More() ? ca.Real("o tamanho mínimo em pontos", 1, 400) : kDefaultShrinkTo;
    } else if (ok == "decimals") {
      o.decimals = ca.Int("o número de casas decimais", 0, 15);
    } else if (ok == "width") {
      o.lineWidth = ca.Int("a espessura em twips", 0, 10000);
    } else if (ok == "name") {
      o.name = ca.String("o nome do objecto");
    } else if (ok == "human-readable") {
      // Alone it turns the text on, as it always did.
      o.humanReadable = !ca.More() || ca.Choice({"no", "yes"}, "\"yes\", \"no\" ou o fim da linha") == 1;
    } else if (ok == "color") {
      o.color = Color(ca);
    } else if (ok == "suppress-if") {
      o.suppressIf = Condition(ca, t, "suppress-if");
    } else {
      Unknown(c, {"font", "align", "grow", "shrink", "decimals", "width", "name", "human-readable", "color", "suppress-if",
                  "when"}, k);
    }
    ca.End();
  }
  KeepBlockComments(o.comments, n, {"when"});
  return o;
}

// An image names a file (beside the template, or by a path from its
// folder) or a column holding the image's bytes. A file is read and
// decoded now, so that a missing or broken one is reported here.
void Builder::ImageSource(Args& a, ReportObject& o, const Template& t) {
  const Token& tok = a.Take("o ficheiro da imagem entre aspas ou a coluna (Tabela.Coluna)");
  if (tok.kind == Tok::String) {
    // An empty name is refused before ImagePath, which reads the name's first character.
    if (tok.text.empty()) fail_.At(tok.pos, "esperado: o nome do ficheiro da imagem, encontrado \"\"");
    o.imageFile = tok.text;
    const std::string path = ImagePath(t.fileName, tok.text);
    // A failed load is reported at the string's position, with the loader's message.
    try {
      o.image = LoadImageFile(path);
    } catch (const ImageError& e) {
      fail_.At(tok.pos, e.what());
    }
  } else if (tok.kind == Tok::Word && tok.text.find('.') != std::string::npos) {
    o.source = FieldSource::Column;
    o.column = ColumnOf(tok, t);
  } else {
    fail_.Expected(tok, "o ficheiro da imagem entre aspas ou a coluna (Tabela.Coluna)");
  }
}

// A name starting with '/' is used as given; otherwise it is joined to the template's folder. For
// example, template `modelos/fatura.tpl` and name `logo.png` give `modelos/logo.png`. A template
// path with no slash leaves the name unchanged.
std::string Builder::ImagePath(const std::string& templateFile, const std::string& name) {
  if (name.front() == '/') return name;
  const auto slash = templateFile.rfind('/');
  return slash == std::string::npos ? name : templateFile.substr(0, slash + 1) + name;
}

Symbology Builder::SymbologyOf(Args& a) {
  std::vector<std::string> keywords;
  // The keywords follow the order of Symbologies(), so the choice index picks the matching entry.
  for (const SymbologyNames& s : Symbologies()) keywords.push_back(s.keyword);
  return Symbologies()[a.Choice(keywords, "o tipo de código (" + ChoiceText(keywords) + ")")].symbology;
}

// The expression that ends a statement's line; its columns must name
// declared tables and its parameters declared parameters.
ExpressionPtr Builder::ExpressionArg(Args& a, const Template& t, const std::string& keyword, bool condition) {
  const Token& tok = a.Take(condition ? "uma condição" : "uma expressão");
  if (tok.kind != Tok::Expr) fail_.Expected(tok, condition ? "uma condição" : "uma expressão");
  auto e = std::make_shared<const Expression>(Expression::Parse(tok.text, fail_.File(), tok.pos));
  for (const ExpressionReference& r : e->References()) {
    switch (r.kind) {
      case ExpressionReference::Kind::Column:
        // Perhaps a value a subreport returns, declared further on: checked at the end.
        if (!t.FindTable(r.column.table)) pendingReturned_.emplace_back(r.column, r.pos);
        break;
      case ExpressionReference::Kind::Parameter:
        pendingParams_.emplace_back(r.parameter, r.pos);
        break;
      case ExpressionReference::Kind::TotalPages:
        // Conditions decide the layout, before the number of pages is known.
        if (condition)
          fail_.At(r.pos, "esperado: uma condição sem TotalPages em \"" + keyword +
                              "\" (o número de páginas só se conhece no fim; use-o em \"formula\")");
        break;
      // The other kinds of reference need no check here.
      default:
        break;
    }
  }
  return e;
}

ExpressionPtr Builder::Condition(Args& a, const Template& t, const std::string& keyword) {
  return ExpressionArg(a, t, keyword, true);
}

// "#RRGGBB".
uint32_t Builder::Color(Args& a) {
  // Exactly '#' and six hexadecimal digits, in either case. For example, "#FF8000" gives 0xFF8000,
  // with red in the highest of the three bytes.
  const Token& tok = a.Take("uma cor \"#RRGGBB\"");
  const std::string& v = tok.text;
  if (tok.kind != Tok::String || v.size() != 7 || v[0] != '#' ||
      v.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    fail_.Expected(tok, "uma cor \"#RRGGBB\"");
  return static_cast<uint32_t>(std::stoul(v.substr(1), nullptr, 16));
}

// `when CONDITION { font ... | bold | italic | color "#RRGGBB" }`.
void Builder::When(const Node& n, Args& a, ReportObject& o, const Template& t) {
  // Each `when` adds one ConditionalFormat to the object, in file order. Within its block, a later
  // statement of the same kind replaces an earlier one.
  ConditionalFormat f;
  f.condition = Condition(a, t, "when");
  a.End();
  NeedBlock(n);
  for (const Node& c : n.children) {
    Args ca(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if (k == "font") {
      FontStyle font;
      font.family = ca.String("a família da letra");
      font.size = ca.Real("o tamanho em pontos", 1, 400);
      while (ca.More()) {
        const size_t style = ca.Choice({"bold", "italic"}, "\"bold\", \"italic\" ou o fim da linha");
        (style == 0 ? font.bold : font.italic) = true;
      }
      f.font = font;
    } else if (k == "bold") {
      f.bold = true;
    } else if (k == "italic") {
      f.italic = true;
    } else if (k == "color") {
      f.color = Color(ca);
    } else {
      Unknown(c, {"font", "bold", "italic", "color"}, "when");
    }
    ca.End();
  }
  KeepBlockComments(f.comments, n);
  o.formats.push_back(std::move(f));
}

void Builder::Subreport(const Node& n, ReportObject& o, const Template& main) {
  NeedBlock(n);
  // The new template starts from the main report's file name, which ImagePath uses to place
  // images, and from its page setup.
  auto sub = std::make_shared<Template>();
  sub->fileName = main.fileName;
  sub->page = main.page;
  // A separate Builder keeps the subreport's pending lists and statement positions apart from this
  // builder's.
  Builder inner(fail_);
  inner.Body(n.children, *sub, true);
  // `pass` is read against both templates: its column belongs to the main report, and its
  // parameter must be declared in the subreport.
  bool seenPass = false;
  for (const Node& c : n.children) {
    if (c.head.text != "pass") continue;
    Once(c, seenPass);
    Args a(c, fail_);
    o.linkColumn = Column(a, main);
    const Token& p = a.Take("um parâmetro \"?Nome\" do sub-relatório");
    if (p.kind != Tok::Param) fail_.Expected(p, "um parâmetro \"?Nome\" do sub-relatório");
    if (!sub->FindParameter(p.text))
      fail_.At(p.pos, "esperado: um parâmetro declarado no sub-relatório, encontrado \"?" + p.text + "\"");
    o.linkParameter = p.text;
    a.End();
  }
  // The object owns the subreport from here on; ResolveReturned reaches its returns through
  // o.subreport.
  o.subreport = std::move(sub);
}

}  // namespace tarvonel::engine::tpl
