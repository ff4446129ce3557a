// The statements of a template's body, and those that build its setup: page,
// printer, export, tables, links, selections, order and parameters.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "engine/expr/expression.h"
#include "engine/template/builder.h"

namespace tarvonel::engine::tpl {

// Merges a statement's comments into map under key, and does nothing when there are none. A new
// key takes the comments whole. For a key that already has comments, the incoming lines before are
// appended after the kept ones, and the end-of-line comment is handled so that the key keeps at
// most one. For example, with a kept after "a" and an incoming after "b", after stays "a" and "b"
// becomes one more line before.
void KeepComments(CommentMap& map, const std::string& key, const Comments& comments) {
  if (comments.Empty()) return;
  auto [it, fresh] = map.try_emplace(key, comments);
  if (fresh) return;
  Comments& kept = it->second;
  kept.before.insert(kept.before.end(), comments.before.begin(), comments.before.end());
  // One line holds one comment at its end: another goes before.
  if (kept.after.empty()) kept.after = comments.after;
  else if (!comments.after.empty()) kept.before.push_back(comments.after);
}

// Files a block's comments under three kinds of key: "" for its head line, each child's head word
// for that child, and "}" for the closing line. Children whose head word is in own are skipped, so
// a caller can file those under keys of its own, as Table does with "column Name". Two children
// with the same head word merge under one key through KeepComments.
void KeepBlockComments(CommentMap& map, const Node& n, const std::vector<std::string>& own) {
  KeepComments(map, "", n.comments);
  for (const Node& c : n.children)
    if (std::find(own.begin(), own.end(), c.head.text) == own.end()) KeepComments(map, c.head.text, c.comments);
  KeepComments(map, "}", n.endComments);
}

// Quotes each choice and joins them with ", ", putting " ou " before the last one. For example,
// {"a", "b", "c"} gives "a", "b" ou "c". One choice gives just that choice in quotes, and none
// gives an empty string.
std::string ChoiceText(const std::vector<std::string>& choices) {
  std::string s;
  for (size_t k = 0; k < choices.size(); ++k) {
    if (k) s += k + 1 == choices.size() ? " ou " : ", ";
    s += "\"" + choices[k] + "\"";
  }
  return s;
}

// Reads the body's statements in order and dispatches each one on its head word. Finish runs once,
// after the loop, so it sees the template with every statement applied. isSubreport changes which
// statements are accepted: a subreport takes pass and return, while a main template takes labels,
// order-as-given and when-no-data. Any other head word is reported with the list in kTop.
void Builder::Body(const std::vector<Node>& nodes, Template& t, bool isSubreport) {
  std::vector<std::string> kTop = {"title", "page", "printer", "export", "table", "link", "select",
                                   "order", "parameter", "area", "labels", "order-as-given", "group"};
  // kTop only feeds the error message, so its last entry follows the same isSubreport switch as
  // the dispatch below.
  kTop.push_back(isSubreport ? "return" : "when-no-data");
  bool seenPage = false, seenLabels = false;
  for (const Node& n : nodes) {
    const std::string& k = n.head.text;
    // These statements keep their comments in the template's single map under keys prefixed with
    // the statement name, such as "page", "page top-margin" and "page }". Statements such as
    // table, link and select keep theirs in their own definitions instead.
    if (k == "title" || k == "page" || k == "printer" || k == "export" || k == "order" || k == "labels" ||
        k == "order-as-given" || k == "pass" || k == "when-no-data") {
      KeepComments(t.comments, k, n.comments);
      for (const Node& c : n.children)  // a sheet's gap is written as its pitch
        KeepComments(t.comments, k + " " + (k == "labels" && c.head.text == "gap" ? "pitch" : c.head.text), c.comments);
      KeepComments(t.comments, k + " }", n.endComments);
    }
    if (k == "title") {
      Args a(n, fail_);
      NoBlock(n);
      t.title = a.String("o título");
      a.End();
    } else if (k == "page") {
      // seenPage is local to this call, so each body may have at most one page statement.
      Once(n, seenPage);
      Page(n, t.page);
    } else if (k == "printer") {
      Printer(n, t.printer);
    } else if (k == "export") {
      Export(n, t.exportDefaults);
    } else if (k == "table") {
      Table(n, t);
    } else if (k == "link") {
      Link(n, t);
    } else if (k == "select") {
      Select(n, t);
    } else if (k == "order") {
      Args a(n, fail_);
      NoBlock(n);
      // The do-while takes at least one column and appends the columns in the order given, so
      // "order A.x B.y" adds A.x and then B.y.
      do t.orderBy.push_back(Column(a, t)); while (a.More());
    } else if (k == "parameter") {
      Parameter(n, t);
    } else if (k == "area") {
      Area(n, t);
    } else if (k == "group") {
      Group(n, t);
    } else if (!isSubreport && k == "labels") {
      Once(n, seenLabels);
      Labels(n, t);
    } else if (!isSubreport && k == "order-as-given") {
      OrderAsGiven(n, t);
    } else if (!isSubreport && k == "when-no-data") {
      WhenNoData(n, t);
    } else if (isSubreport && k == "pass") {
      continue;  // read by the subreport object
    } else if (isSubreport && k == "return") {
      Return(n, t);
    } else {
      fail_.Expected(n.head, "uma das instruções " + ChoiceText(kTop));
    }
  }
  Finish(t, isSubreport);
}

// when-no-data print|refuse
void Builder::WhenNoData(const Node& n, Template& t) {
  Args a(n, fail_);
  NoBlock(n);
  t.noData = a.Choice({"print", "refuse"}, "\"print\" ou \"refuse\"") == 1 ? NoDataPolicy::Refuse : NoDataPolicy::Print;
  a.End();
  noDataAt_ = n.head.pos;
}

// return Name EXPRESSION: evaluated when the subreport's rows are laid out,
// over all of them (totals without a level are the subreport's).
void Builder::Return(const Node& n, Template& t) {
  Args a(n, fail_);
  NoBlock(n);
  ReturnDef r;
  r.pos = n.head.pos;
  // Peek is called before Word so that the token's position is still at hand for the messages
  // below.
  const Token& nameTok = a.Peek("o nome do valor devolvido");
  r.name = a.Word("o nome do valor devolvido");
  if (r.name.find('.') != std::string::npos)
    fail_.At(nameTok.pos, "esperado: um nome sem \".\" para o valor devolvido, encontrado \"" + r.name + "\"");
  for (const ReturnDef& other : t.returns)
    if (text::EqualsIgnoreCase(other.name, r.name))
      fail_.At(nameTok.pos, "esperado: um nome novo para o valor devolvido, \"" + r.name + "\" já é devolvido");
  r.value = ExpressionArg(a, t, "return", false);
  for (const ExpressionReference& ref : r.value->References())
    if (ref.kind == ExpressionReference::Kind::PageNumber || ref.kind == ExpressionReference::Kind::TotalPages)
      fail_.At(ref.pos, "esperado: um valor que não dependa da página em \"return\"");
  a.End();
  KeepComments(r.comments, "", n.comments);
  t.returns.push_back(std::move(r));
}

void Builder::NoBlock(const Node& n) {
  if (n.hasBlock) fail_.At(n.endPos, "esperado: o fim da linha, \"" + n.head.text + "\" não leva bloco");
}

void Builder::NeedBlock(const Node& n) {
  if (!n.hasBlock) fail_.At(n.endPos, "esperado: \"{\" a abrir o bloco de \"" + n.head.text + "\"");
}

// The caller owns seen. The first call sets it, and any later call with the same flag reports at
// that statement's head.
void Builder::Once(const Node& n, bool& seen) {
  if (seen) fail_.At(n.head.pos, "esperado: um só \"" + n.head.text + "\" neste nível");
  seen = true;
}

void Builder::Unknown(const Node& n, const std::vector<std::string>& allowed, const std::string& where) {
  fail_.Expected(n.head, "uma das instruções " + ChoiceText(allowed) + " em \"" + where + "\"");
}

// The page head takes no arguments and needs a block. Each child is one line with no block, and a
// repeated child overwrites the earlier value. pageFor_ records the head's position. pagePaper_
// records only the first paper-size, custom-size or orientation child, because the check below
// leaves it unchanged once it is set.
void Builder::Page(const Node& n, PageSetup& p) {
  Args(n, fail_).End();
  NeedBlock(n);
  pageFor_ = n.head.pos;
  static const std::vector<std::string> kAllowed = {
      "paper-size", "custom-size", "orientation", "paper-source", "top-margin",
      "bottom-margin", "left-margin", "right-margin"};
  for (const Node& c : n.children) {
    Args a(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if ((k == "paper-size" || k == "custom-size" || k == "orientation") && !pagePaper_)
      pagePaper_ = c.head.pos;
    if (k == "paper-size") {
      const Token& tok = a.Peek("um número inteiro (o código do papel)");
      // The range 1..32767 fits in int16_t, so the cast below loses nothing. The code must also
      // pass IsKnownPaperSize.
      const int32_t v = a.Int("o código do papel", 1, 32767);
      if (!IsKnownPaperSize(v))
        fail_.At(tok.pos, "esperado: um código de papel conhecido (1, 5, 8, 9, 11 ou 256), encontrado " + tok.text);
      p.paperSize = static_cast<int16_t>(v);
    } else if (k == "custom-size") {
      p.customWidth = a.Int("a largura em twips", 1, 1000000);
      p.customHeight = a.Int("a altura em twips", 1, 1000000);
    } else if (k == "orientation") {
      // Adding one to the choice index stores 1 for portrait and 2 for landscape.
      p.orientation = static_cast<int16_t>(
          a.Choice({"portrait", "landscape"}, "\"portrait\" ou \"landscape\"") + 1);
    } else if (k == "paper-source") {
      p.paperSource = static_cast<int16_t>(a.Int("o código do tabuleiro", 0, 32767));
    } else if (k == "top-margin") {
      p.topMargin = a.Int("a margem em twips", 0, 100000);
    } else if (k == "bottom-margin") {
      p.bottomMargin = a.Int("a margem em twips", 0, 100000);
    } else if (k == "left-margin") {
      p.leftMargin = a.Int("a margem em twips", 0, 100000);
    } else if (k == "right-margin") {
      p.rightMargin = a.Int("a margem em twips", 0, 100000);
    } else {
      Unknown(c, kAllowed, "page");
    }
    a.End();
  }
}

// Each of driver, device and port takes one string, and a repeated key keeps its last value.
void Builder::Printer(const Node& n, PrinterSetting& p) {
  Args(n, fail_).End();
  NeedBlock(n);
  for (const Node& c : n.children) {
    Args a(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if (k == "driver") p.driver = a.String("o nome do controlador");
    else if (k == "device") p.device = a.String("o nome da impressora");
    else if (k == "port") p.port = a.String("a porta");
    else Unknown(c, {"driver", "device", "port"}, "printer");
    a.End();
  }
}

// The numeric codes are limited to 0..32767, so they fit the int16_t fields they are cast to.
void Builder::Export(const Node& n, ExportDefaults& e) {
  Args(n, fail_).End();
  NeedBlock(n);
  for (const Node& c : n.children) {
    Args a(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if (k == "format") e.formatType = static_cast<int16_t>(a.Int("o código do formato", 0, 32767));
    else if (k == "destination") e.destinationType = static_cast<int16_t>(a.Int("o código do destino", 0, 32767));
    else if (k == "file") e.diskFileName = a.String("o nome do ficheiro");
    else Unknown(c, {"format", "destination", "file"}, "export");
    a.End();
  }
}

// The table name must be a word without "." or "-" and must not already exist. The dot rule
// matters because ColumnOf splits "Tabela.Coluna" at the dot. The children are gathered into
// locals, and the separator, encoding and columns are copied into def.csv only after the loop.
// Because of that, a separator line placed before the csv line still takes effect.
void Builder::Table(const Node& n, Template& t) {
  Args a(n, fail_);
  TableDef def;
  def.pos = n.head.pos;
  const Token& nameTok = a.Peek("o nome da tabela");
  def.name = a.Word("o nome da tabela");
  if (def.name.find('.') != std::string::npos || def.name.find('-') != std::string::npos)
    fail_.At(nameTok.pos, "esperado: um nome de tabela sem \".\" nem \"-\", encontrado \"" + def.name + "\"");
  if (t.FindTable(def.name)) fail_.At(nameTok.pos, "esperado: um nome de tabela novo, \"" + def.name + "\" já existe");
  a.End();
  static const std::vector<std::string> kAllowed = {"provider", "data-source", "catalog", "user",
                                                    "csv",      "separator",   "encoding", "column"};
  const Node* server = nullptr;  // the first statement of a database's logon
  const Node* csvOnly = nullptr;  // the first statement that only a CSV file takes
  char separator = 0;
  std::string encoding;
  std::vector<CsvColumnDef> columns;
  for (const Node& c : n.children) {
    Args ca(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    // Classifying here, before the values are parsed below, records the first logon statement and
    // the first CSV-only statement for the mixing checks made after the loop.
    if (k == "provider" || k == "data-source" || k == "catalog" || k == "user") {
      if (!server) server = &c;
    } else if (k == "separator" || k == "encoding" || k == "column") {
      if (!csvOnly) csvOnly = &c;
    }
    if (k == "provider") def.provider = ca.String("o fornecedor");
    else if (k == "data-source") def.dataSource = ca.String("a origem dos dados");
    else if (k == "catalog") def.catalog = ca.String("a base de dados");
    else if (k == "user") def.user = ca.String("o utilizador");
    else if (k == "password")
      fail_.At(c.head.pos, "esperado: \"provider\", \"data-source\", \"catalog\" ou \"user\": o modelo não guarda palavras-passe");
    else if (k == "csv") {
      if (def.csv) fail_.At(c.head.pos, "esperado: um só \"csv\" em \"table\"");
      CsvSourceDef csv;
      const Token& tok = ca.Peek("o ficheiro CSV entre aspas ou um parâmetro \"?Nome\"");
      // A "?Name" parameter is not looked up here. Its name and position are queued in
      // pendingParams_ instead.
      if (tok.kind == Tok::Param) {
        ca.Take("");
        csv.parameter = tok.text;
        pendingParams_.emplace_back(tok.text, tok.pos);
      } else {
        csv.file = ca.String("o ficheiro CSV");
        if (csv.file.empty()) fail_.At(tok.pos, "esperado: o nome do ficheiro CSV, encontrado \"\"");
      }
      def.csv = std::move(csv);
    } else if (k == "separator") {
      const Token& tok = ca.Peek("o separador");
      const std::string sep = ca.String("o separador: \",\", \";\" ou \"tab\"");
      // "," and ";" are stored as themselves, and both "tab" and a literal tab give '\t'. Without
      // a separator statement the value stays 0.
      if (sep == "," || sep == ";") separator = sep[0];
      else if (sep == "tab" || sep == "\t") separator = '\t';
      else fail_.At(tok.pos, "esperado: o separador \",\", \";\" ou \"tab\", encontrado \"" + sep + "\"");
    } else if (k == "encoding") {
      const Token& tok = ca.Peek("a codificação");
      const std::string e = ca.String("a codificação: \"utf-8\" ou \"cp1252\"");
      if (e == "utf-8" || e == "cp1252") encoding = e;
      else fail_.At(tok.pos, "esperado: a codificação \"utf-8\" ou \"cp1252\", encontrado \"" + e + "\"");
    } else if (k == "column") {
      const Token& nameTok = ca.Peek("o nome da coluna");
      CsvColumnDef col;
      col.name = ca.Word("o nome da coluna");
      // Column names must be unique ignoring case. Each column's comments are filed under "column
      // Name", which is why KeepBlockComments below skips "column".
      for (const CsvColumnDef& have : columns)
        if (text::EqualsIgnoreCase(have.name, col.name))
          fail_.At(nameTok.pos, "esperado: uma coluna ainda sem tipo, \"" + col.name + "\" já tem");
      // The choice index is cast straight to CsvColumnType, so the order text, number, date must
      // match that enum.
      col.type = static_cast<CsvColumnType>(ca.Choice({"text", "number", "date"}, "o tipo da coluna: \"text\", \"number\" ou \"date\""));
      columns.push_back(col);
      KeepComments(def.comments, "column " + col.name, c.comments);
    } else Unknown(c, kAllowed, "table");
    ca.End();
  }
  // A CSV table refuses logon statements. A table without csv refuses separator, encoding and
  // column, and the message points at the first such statement.
  if (def.csv) {
    if (server)
      fail_.At(server->head.pos, "esperado: uma tabela de um ficheiro CSV sem \"" + server->head.text + "\"");
    def.csv->separator = separator;
    def.csv->encoding = encoding;
    def.csv->columns = std::move(columns);
  } else if (csvOnly) {
    fail_.At(csvOnly->head.pos, "esperado: \"" + csvOnly->head.text + "\" numa tabela com \"csv\"");
  }
  // One query reads every table: they come all from CSV files or all from the database.
  if (!t.tables.empty() && t.tables.front().csv.has_value() != def.csv.has_value())
    fail_.At(nameTok.pos, std::string("esperado: uma tabela ") + (def.csv ? "da base de dados" : "de um ficheiro CSV") +
                              ", como a primeira: as tabelas de um modelo vêm todas de ficheiros CSV ou todas da base de dados");
  KeepBlockComments(def.comments, n, {"column"});
  t.tables.push_back(std::move(def));
}

ColumnRef Builder::Column(Args& a, const Template& t) {
  const Token& tok = a.Take("uma coluna \"Tabela.Coluna\"");
  return ColumnOf(tok, t);
}

// The token must be a word with exactly one dot that is neither first nor last. "Orders.Total"
// splits into table "Orders" and column "Total", while ".x", "x." and "a.b.c" are refused. The
// table must already be declared, so table statements have to come before the statements that name
// their columns.
ColumnRef Builder::ColumnOf(const Token& tok, const Template& t) {
  const auto dot = tok.text.find('.');
  if (tok.kind != Tok::Word || dot == std::string::npos || dot == 0 || dot + 1 == tok.text.size() ||
      tok.text.find('.', dot + 1) != std::string::npos)
    fail_.Expected(tok, "uma coluna \"Tabela.Coluna\"");
  ColumnRef c{tok.text.substr(0, dot), tok.text.substr(dot + 1)};
  if (!t.FindTable(c.table))
    fail_.At(tok.pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + c.table + "\"");
  return c;
}

void Builder::Link(const Node& n, Template& t) {
  Args a(n, fail_);
  NoBlock(n);
  LinkDef l;
  // More is checked before Peek, so a bare "link" goes straight to Column and is reported there.
  // An optional leading word "outer" marks an outer link, as in "link outer A.id = B.aid".
  if (a.More() && a.Peek("").kind == Tok::Word && a.Peek("").text == "outer") {
    a.Take("");
    l.outer = true;
  }
  l.from = Column(a, t);
  const Token& op = a.Take("\"=\"");
  if (op.kind != Tok::Op || op.text != "=") fail_.Expected(op, "\"=\"");
  l.to = Column(a, t);
  a.End();
  // Both sides may be valid columns yet still be refused if they name the same table.
  if (l.from.table == l.to.table) fail_.At(n.head.pos, "esperado: uma ligação entre duas tabelas diferentes");
  KeepBlockComments(l.comments, n);
  t.links.push_back(l);
}

// A selection reads a column, an operator and a value. "in" accepts only a parameter, and that
// parameter is queued in pendingMulti_ as well as in pendingParams_. Strings, numbers and
// true/false become constants, and any other word is read as a column through ColumnOf. For
// constants, value.kind is left as it was.
void Builder::Select(const Node& n, Template& t) {
  Args a(n, fail_);
  NoBlock(n);
  SelectionDef s;
  s.pos = n.head.pos;
  s.column = Column(a, t);
  const Token& op = a.Take("um operador (=, <>, <, <=, >, >= ou in)");
  if (op.kind == Tok::Op) s.op = op.text;
  else if (op.kind == Tok::Word && op.text == "in") s.op = "in";
  else fail_.Expected(op, "um operador (=, <>, <, <=, >, >= ou in)");
  const Token& v = a.Take("um parâmetro \"?Nome\", um texto, um número ou uma coluna");
  if (s.op == "in" && v.kind != Tok::Param) fail_.Expected(v, "um parâmetro \"?Nome\" depois de \"in\"");
  switch (v.kind) {
    case Tok::Param:
      s.value.kind = Operand::Kind::Parameter;
      s.value.parameter = v.text;
      pendingParams_.emplace_back(v.text, v.pos);
      if (s.op == "in") pendingMulti_.emplace_back(v.text, v.pos);
      break;
    case Tok::String: s.value.constant = v.text; break;
    case Tok::Number: s.value.constant = NumberValue(v, fail_); break;
    case Tok::Word:
      if (v.text == "true" || v.text == "false") {
        s.value.constant = v.text == "true";
      } else {
        s.value.kind = Operand::Kind::Column;
        s.value.column = ColumnOf(v, t);
      }
      break;
    default: fail_.Expected(v, "um parâmetro \"?Nome\", um texto, um número ou uma coluna");
  }
  a.End();
  KeepBlockComments(s.comments, n);
  t.selection.push_back(std::move(s));
}

// Converts a default token according to the parameter's type code. Number and currency need a
// number token, and boolean needs the word true or false. Date and datetime need a quoted
// "yyyy-mm-dd". Any other type takes a string or number token as plain text.
Variant Builder::DefaultValue(const Token& tok, int16_t type) {
  switch (type) {
    case valuetype::kNumber:
    case valuetype::kCurrency:
      if (tok.kind != Tok::Number) fail_.Expected(tok, "um número (valor por omissão)");
      return NumberValue(tok, fail_);
    case valuetype::kBoolean:
      if (tok.kind != Tok::Word || (tok.text != "true" && tok.text != "false"))
        fail_.Expected(tok, "\"true\" ou \"false\" (valor por omissão)");
      return tok.text == "true";
    case valuetype::kDate:
    case valuetype::kDateTime: {
      int y = 0, m = 0, d = 0;
      char extra = 0;
      // The trailing %c catches any extra character, such as a time part, which makes sscanf
      // return 4 and leads to a rejection. The month must be 1..12, the day must fit DaysInMonth
      // for that year and month, and years below 100 are refused.
      if (tok.kind != Tok::String || std::sscanf(tok.text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 ||
          m < 1 || m > 12 || d < 1 || y < 100 || d > DaysInMonth(y, m))
        fail_.Expected(tok, "uma data \"aaaa-mm-dd\" (valor por omissão)");
      return MakeDate(y, m, d);
    }
    default:
      if (tok.kind != Tok::String && tok.kind != Tok::Number)
        fail_.Expected(tok, "um texto entre aspas (valor por omissão)");
      return tok.text;
  }
}

// The parameter's name must be new, and the statement needs a block of prompt, type, multiple and
// default lines. Defaults are only collected as tokens in the loop and are converted afterwards,
// once the final valueType is known.
void Builder::Parameter(const Node& n, Template& t) {
  Args a(n, fail_);
  ParameterDef p;
  const Token& nameTok = a.Peek("o nome do parâmetro");
  p.name = a.Word("o nome do parâmetro");
  if (t.FindParameter(p.name))
    fail_.At(nameTok.pos, "esperado: um nome de parâmetro novo, \"" + p.name + "\" já existe");
  a.End();
  NeedBlock(n);
  std::vector<const Token*> defaults;
  bool seenType = false;
  for (const Node& c : n.children) {
    Args ca(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if (k == "prompt") {
      p.prompt = ca.String("o texto do pedido");
    } else if (k == "type") {
      const Token& tok = ca.Take("o tipo (number, currency, boolean, date, time, string, datetime ou o código)");
      static const std::vector<std::pair<std::string, int16_t>> kTypes = {
          {"number", valuetype::kNumber}, {"currency", valuetype::kCurrency},
          {"boolean", valuetype::kBoolean}, {"date", valuetype::kDate},
          {"time", valuetype::kTime}, {"string", valuetype::kString},
          {"datetime", valuetype::kDateTime}};
      bool found = false;
      // The type words are all distinct, so at most one of them matches even though the loop does
      // not stop early.
      for (const auto& [word, code] : kTypes)
        if (tok.kind == Tok::Word && tok.text == word) {
          p.valueType = code;
          found = true;
        }
      int code = 0;
      const char* end = tok.text.data() + tok.text.size();
      // from_chars must consume the whole token, so "3.5" leaves ptr short of end and is refused.
      // Apart from the words, only codes 1 to 12 and 16 are accepted.
      const auto [ptr, ec] = std::from_chars(tok.text.data(), end, code);
      if (!found && tok.kind == Tok::Number && ec == std::errc() && ptr == end) {
        if ((code >= 1 && code <= 12) || code == 16) {
          p.valueType = static_cast<int16_t>(code);
          found = true;
        }
      }
      if (!found)
        fail_.Expected(tok, "o tipo (number, currency, boolean, date, time, string, datetime ou o código)");
      seenType = true;
    } else if (k == "multiple") {
      // "yes" is index 1 and becomes true, and "no" becomes false.
      p.multipleValues = ca.Choice({"no", "yes"}, "\"yes\" ou \"no\"") == 1;
    } else if (k == "default") {
      defaults.push_back(&ca.Take("o valor por omissão"));
    } else {
      Unknown(c, {"prompt", "type", "multiple", "default"}, "parameter");
    }
    ca.End();
  }
  (void)seenType;
  // Because conversion happens here, "default 5" written before "type number" is still read as a
  // number.
  for (const Token* d : defaults) p.defaults.push_back(DefaultValue(*d, p.valueType));
  KeepBlockComments(p.comments, n);
  t.parameters.push_back(std::move(p));
}

// Allows at most one order-as-given per template, checked through t.orderAsGiven already being
// set. It reads a declared column followed by a "?Name" parameter, and the parameter is queued in
// pendingParams_ with its position.
void Builder::OrderAsGiven(const Node& n, Template& t) {
  Args a(n, fail_);
  NoBlock(n);
  if (t.orderAsGiven) fail_.At(n.head.pos, "esperado: um só \"order-as-given\" neste nível");
  ValueOrderDef o;
  o.column = Column(a, t);
  const Token& p = a.Take("um parâmetro \"?Nome\"");
  if (p.kind != Tok::Param) fail_.Expected(p, "um parâmetro \"?Nome\"");
  o.parameter = p.text;
  pendingParams_.emplace_back(p.text, p.pos);
  a.End();
  t.orderAsGiven = o;
}

}  // namespace tarvonel::engine::tpl
