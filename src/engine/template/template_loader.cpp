#include "engine/template/template_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "engine/paint/barcode.h"
#include "engine/expr/expression.h"
#include "engine/layout/label_sheet.h"
#include "core/date.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

constexpr double kDefaultShrinkTo = 6;  // points

// Expr: the rest of a line after a statement that takes an expression.
enum class Tok { Word, Number, String, Param, Op, LBrace, RBrace, Newline, End, Expr };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  SourcePos pos;
};

std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::Newline: return "o fim da linha";
    case Tok::End: return "o fim do ficheiro";
    case Tok::String: return "\"" + t.text + "\"";
    case Tok::Param: return "\"?" + t.text + "\"";
    default: return "\"" + t.text + "\"";
  }
}

class Failure {
 public:
  Failure(const std::string& file) : file_(file) {}
  [[noreturn]] void At(SourcePos pos, const std::string& message) const { RaiseTemplateError(file_, pos, message); }
  [[noreturn]] void Expected(const Token& found, const std::string& what) const {
    At(found.pos, "esperado: " + what + ", encontrado " + Describe(found));
  }
  const std::string& File() const { return file_; }

 private:
  std::string file_;
};

// A number token as a double, by the template's rules whatever the process
// locale: one that a double cannot hold (too large, or so small that it
// would read as zero) is a template error.
double NumberValue(const Token& t, const Failure& fail) {
  double v = 0;
  const char* end = t.text.data() + t.text.size();
  const auto [ptr, ec] = std::from_chars(t.text.data(), end, v);
  if (ec == std::errc::result_out_of_range)
    fail.At(t.pos, "esperado: um número que caiba num double (zero ou, em valor absoluto, entre 4,9E-324 e "
                   "1,7E+308), encontrado " + t.text);
  if (ec != std::errc() || ptr != end) fail.Expected(t, "um número");
  return v;
}

bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '.' || c == '-' || c >= 0x80;
}

class Lexer {
 public:
  Lexer(std::string_view text, const Failure& fail) : s_(text), fail_(fail) {}

  std::vector<Token> Run() {
    CheckUtf8();
    std::vector<Token> out;
    while (i_ < s_.size()) {
      const unsigned char c = s_[i_];
      const SourcePos pos = Pos();
      if (c == '\n') {
        Emit(out, {Tok::Newline, "", pos});
        Advance();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        Advance();
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') Advance();
      } else if (c == '{') {
        Advance();
        Emit(out, {Tok::LBrace, "{", pos});
      } else if (c == '}') {
        Advance();
        Emit(out, {Tok::RBrace, "}", pos});
      } else if (c == '"') {
        Emit(out, String(pos));
      } else if (c == '?') {
        Advance();
        if (i_ >= s_.size() || !IsWordStart(s_[i_]))
          fail_.At(Pos(), "esperado: o nome de um parâmetro depois de \"?\"");
        Token t = Word(pos);
        t.kind = Tok::Param;
        Emit(out, t);
      } else if (c == '=' || c == '<' || c == '>') {
        std::string op(1, static_cast<char>(c));
        Advance();
        if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) {
          op += s_[i_];
          Advance();
        }
        Emit(out, {Tok::Op, op, pos});
      } else if (std::isdigit(c) || (c == '-' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
        Emit(out, Number(pos));
      } else if (IsWordStart(c)) {
        Emit(out, Word(pos));
      } else {
        std::string shown;
        size_t p = i_;
        text::AppendUtf8(shown, text::DecodeUtf8(s_, p));
        fail_.At(pos, "esperado: uma palavra, um número, um texto entre aspas ou \"{\", encontrado \"" +
                          shown + "\"");
      }
    }
    out.push_back({Tok::Newline, "", Pos()});
    out.push_back({Tok::End, "", Pos()});
    return out;
  }

 private:
  SourcePos Pos() const { return {line_, column_}; }

  // Statements whose expression is the rest of their line, after so many
  // plain arguments (an expression has its own operators, texts and spaces).
  static int PlainArgumentsBeforeExpression(const std::string& keyword) {
    if (keyword == "formula") return 4;
    if (keyword == "suppress-if" || keyword == "when" || keyword == "by-formula") return 0;
    return -1;
  }

  void Emit(std::vector<Token>& out, Token t) {
    if (t.kind == Tok::Newline) {
      atLineStart_ = true;
      plainBeforeExpression_ = -1;
      out.push_back(std::move(t));
      return;
    }
    const bool first = atLineStart_;
    atLineStart_ = false;
    out.push_back(std::move(t));
    if (first && out.back().kind == Tok::Word) plainBeforeExpression_ = PlainArgumentsBeforeExpression(out.back().text);
    else if (plainBeforeExpression_ > 0 && !first) --plainBeforeExpression_;
    else return;
    if (plainBeforeExpression_ == 0) {
      plainBeforeExpression_ = -1;
      RestOfLine(out);
    }
  }

  // The expression that runs to the end of the line (or to a comment, or to a
  // "{" that opens the statement's block), blanks around it left out; nothing
  // when the line has none, which the statement then reports.
  void RestOfLine(std::vector<Token>& out) {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) Advance();
    if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '#' || s_[i_] == '{') return;
    const SourcePos pos = Pos();
    size_t end = i_, cut = std::string::npos;
    bool inText = false;
    for (; end < s_.size() && s_[end] != '\n'; ++end) {
      const char c = s_[end];
      if (inText) {
        // An escape takes the next character, but never the line's end or
        // the text's: the expression then reports its unclosed text.
        if (c == '\\' && end + 1 < s_.size() && s_[end + 1] != '\n') ++end;
        else if (c == '"') inText = false;
        continue;
      }
      if (c == '#') break;
      if (c == '"') inText = true;
      if (c == '{' && cut == std::string::npos) cut = end;
      else if (c != ' ' && c != '\t' && c != '\r') cut = std::string::npos;
    }
    if (cut != std::string::npos) end = cut;
    std::string text(s_.substr(i_, end - i_));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    while (i_ < end) Advance();
    out.push_back({Tok::Expr, text, pos});
  }

  // Points at the first byte that is not UTF-8.
  void CheckUtf8() const {
    int line = 1, column = 1;
    for (size_t p = 0; p < s_.size();) {
      const size_t start = p;
      const char32_t cp = text::DecodeUtf8(s_, p);
      if (cp == 0xFFFD && s_.substr(start, p - start) != "\xEF\xBF\xBD")
        fail_.At({line, column}, "esperado: texto em UTF-8");
      if (cp == U'\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  }
  void Advance() {
    if (s_[i_] == '\n') {
      ++line_;
      column_ = 1;
      ++i_;
      return;
    }
    // Columns count characters, not bytes.
    text::DecodeUtf8(s_, i_);
    ++column_;
  }

  Token Word(SourcePos pos) {
    const size_t start = i_;
    while (i_ < s_.size() && IsWordChar(s_[i_])) Advance();
    return {Tok::Word, std::string(s_.substr(start, i_ - start)), pos};
  }

  Token Number(SourcePos pos) {
    const size_t start = i_;
    if (s_[i_] == '-') Advance();
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) Advance();
    if (i_ < s_.size() && s_[i_] == '.') {
      Advance();
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_])))
        fail_.At(Pos(), "esperado: um algarismo depois do ponto decimal");
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) Advance();
    }
    if (i_ < s_.size() && IsWordChar(s_[i_]))
      fail_.At(Pos(), "esperado: um espaço ou o fim da linha depois do número");
    return {Tok::Number, std::string(s_.substr(start, i_ - start)), pos};
  }

  Token String(SourcePos pos) {
    Advance();
    std::string value;
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n')
        fail_.At(Pos(), "esperado: as aspas (\") que fecham o texto aberto na coluna " +
                            std::to_string(pos.column));
      const char c = s_[i_];
      if (c == '"') {
        Advance();
        break;
      }
      if (c == '\\') {
        Advance();
        if (i_ >= s_.size()) continue;
        const char e = s_[i_];
        switch (e) {
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          default: {
            std::string shown;
            size_t p = i_;
            text::AppendUtf8(shown, text::DecodeUtf8(s_, p));
            fail_.At(Pos(), "esperado: \\\", \\\\, \\n ou \\t, encontrado \"\\" + shown + "\"");
          }
        }
        Advance();
        continue;
      }
      const size_t start = i_;
      Advance();
      value.append(s_.substr(start, i_ - start));
    }
    return {Tok::String, value, pos};
  }

  std::string_view s_;
  const Failure& fail_;
  size_t i_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool atLineStart_ = true;
  int plainBeforeExpression_ = -1;
};

// A statement: a keyword, its arguments and, optionally, a block of statements.
struct Node {
  Token head;
  std::vector<Token> args;
  bool hasBlock = false;
  std::vector<Node> children;
  SourcePos endPos;  // where the arguments end, for "missing argument" messages
};

class TreeParser {
 public:
  TreeParser(std::vector<Token> tokens, const Failure& fail) : t_(std::move(tokens)), fail_(fail) {}

  std::vector<Node> Run() {
    auto nodes = Statements(nullptr);
    return nodes;
  }

 private:
  const Token& Peek() const { return t_[i_]; }
  const Token& Next() { return t_[i_++]; }

  std::vector<Node> Statements(const Token* opener) {
    std::vector<Node> out;
    while (true) {
      while (Peek().kind == Tok::Newline) Next();
      const Token& t = Peek();
      if (t.kind == Tok::End) {
        if (opener)
          fail_.At(t.pos, "esperado: \"}\" a fechar o bloco aberto na linha " +
                              std::to_string(opener->pos.line));
        return out;
      }
      if (t.kind == Tok::RBrace) {
        if (!opener) fail_.At(t.pos, "esperado: uma instrução, encontrado \"}\" sem bloco aberto");
        Next();
        const Token& after = Peek();
        if (after.kind != Tok::Newline) fail_.Expected(after, "o fim da linha depois de \"}\"");
        return out;
      }
      if (t.kind != Tok::Word) fail_.Expected(t, "o nome de uma instrução");
      out.push_back(Statement());
    }
  }

  Node Statement() {
    Node n;
    n.head = Next();
    while (true) {
      const Token& t = Peek();
      if (t.kind == Tok::Newline || t.kind == Tok::End) {
        n.endPos = t.pos;
        return n;
      }
      if (t.kind == Tok::RBrace) {
        n.endPos = t.pos;
        fail_.Expected(t, "o fim da linha antes de \"}\"");
      }
      if (t.kind == Tok::LBrace) {
        n.endPos = t.pos;
        const Token open = Next();
        if (Peek().kind != Tok::Newline) fail_.Expected(Peek(), "o fim da linha depois de \"{\"");
        n.hasBlock = true;
        n.children = Statements(&open);
        return n;
      }
      n.args.push_back(Next());
    }
  }

  std::vector<Token> t_;
  size_t i_ = 0;
  const Failure& fail_;
};

// Reads the arguments of one statement in order.
class Args {
 public:
  Args(const Node& n, const Failure& fail) : n_(n), fail_(fail) {}

  const Token& Take(const std::string& what) {
    if (i_ >= n_.args.size()) Missing(what);
    return n_.args[i_++];
  }
  bool More() const { return i_ < n_.args.size(); }
  // The next argument, left to be taken; the end of the line when none.
  const Token& Peek(const std::string& what) const {
    if (!More()) Missing(what);
    return n_.args[i_];
  }

  std::string String(const std::string& what) {
    const Token& t = Take("um texto entre aspas (" + what + ")");
    if (t.kind != Tok::String) fail_.Expected(t, "um texto entre aspas (" + what + ")");
    return t.text;
  }
  int32_t Int(const std::string& what, int32_t min = INT32_MIN, int32_t max = INT32_MAX) {
    const Token& t = Take("um número inteiro (" + what + ")");
    if (t.kind != Tok::Number || t.text.find('.') != std::string::npos)
      fail_.Expected(t, "um número inteiro (" + what + ")");
    long long v = 0;
    try {
      v = std::stoll(t.text);
    } catch (...) {
      v = static_cast<long long>(INT32_MAX) + 1;
    }
    if (v < min || v > max)
      fail_.At(t.pos, "esperado: um número inteiro entre " + std::to_string(min) + " e " +
                          std::to_string(max) + " (" + what + "), encontrado " + t.text);
    return static_cast<int32_t>(v);
  }
  double Real(const std::string& what, double min, double max) {
    const Token& t = Take("um número (" + what + ")");
    if (t.kind != Tok::Number) fail_.Expected(t, "um número (" + what + ")");
    double v = 0;
    const auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    // Out of a double's range is out of [min, max] as well.
    if (ec != std::errc() || ptr != t.text.data() + t.text.size() || v < min || v > max)
      fail_.At(t.pos, "esperado: um número entre " + Num(min) + " e " + Num(max) + " (" + what +
                          "), encontrado " + t.text);
    return v;
  }
  std::string Word(const std::string& what) {
    const Token& t = Take(what);
    if (t.kind != Tok::Word) fail_.Expected(t, what);
    return t.text;
  }
  // One of `choices`, answered as its index.
  size_t Choice(const std::vector<std::string>& choices, const std::string& what) {
    const Token& t = Take(what);
    for (size_t k = 0; k < choices.size(); ++k)
      if (t.kind == Tok::Word && t.text == choices[k]) return k;
    fail_.Expected(t, what);
  }
  void End() {
    if (i_ < n_.args.size())
      fail_.Expected(n_.args[i_], "o fim da linha depois de \"" + n_.head.text + "\"");
  }

 private:
  [[noreturn]] void Missing(const std::string& what) const {
    fail_.At(n_.endPos, "esperado: " + what + " em \"" + n_.head.text + "\", encontrado " +
                            (n_.hasBlock ? "\"{\"" : "o fim da linha"));
  }
  static std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  const Node& n_;
  const Failure& fail_;
  size_t i_ = 0;
};

std::string ChoiceText(const std::vector<std::string>& choices) {
  std::string s;
  for (size_t k = 0; k < choices.size(); ++k) {
    if (k) s += k + 1 == choices.size() ? " ou " : ", ";
    s += "\"" + choices[k] + "\"";
  }
  return s;
}

class Builder {
 public:
  explicit Builder(const Failure& fail) : fail_(fail) {}

  void Body(const std::vector<Node>& nodes, Template& t, bool isSubreport) {
    static const std::vector<std::string> kTop = {"title", "page", "printer", "export", "table",
                                                  "link", "select", "order", "parameter", "area",
                                                  "labels", "order-as-given", "group"};
    bool seenPage = false, seenLabels = false;
    for (const Node& n : nodes) {
      const std::string& k = n.head.text;
      if (k == "title") {
        Args a(n, fail_);
        NoBlock(n);
        t.title = a.String("o título");
        a.End();
      } else if (k == "page") {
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
      } else if (isSubreport && k == "pass") {
        continue;  // read by the subreport object
      } else {
        fail_.Expected(n.head, "uma das instruções " + ChoiceText(kTop));
      }
    }
    if (t.page.paperSize == paper::kCustom && (t.page.customWidth <= 0 || t.page.customHeight <= 0))
      fail_.At(pageFor_, "esperado: \"custom-size\" com largura e altura para o papel 256 (medida própria)");
    // Selections and fields may name parameters declared after them.
    for (const auto& [name, pos] : pendingParams_)
      if (!t.FindParameter(name)) fail_.At(pos, "esperado: um parâmetro declarado, encontrado \"?" + name + "\"");
    for (const auto& [name, pos] : pendingMulti_) {
      const ParameterDef* p = t.FindParameter(name);
      if (p && !p->multipleValues)
        fail_.At(pos, "esperado: um parâmetro de valores múltiplos para \"in\", encontrado \"?" + name + "\"");
    }
    pendingParams_.clear();
    pendingMulti_.clear();
    ResolveSummaries(t, isSubreport);
    if (t.labels) FinishLabels(t);
  }

 private:
  void NoBlock(const Node& n) {
    if (n.hasBlock) fail_.At(n.endPos, "esperado: o fim da linha, \"" + n.head.text + "\" não leva bloco");
  }
  void NeedBlock(const Node& n) {
    if (!n.hasBlock) fail_.At(n.endPos, "esperado: \"{\" a abrir o bloco de \"" + n.head.text + "\"");
  }
  void Once(const Node& n, bool& seen) {
    if (seen) fail_.At(n.head.pos, "esperado: um só \"" + n.head.text + "\" neste nível");
    seen = true;
  }
  void Unknown(const Node& n, const std::vector<std::string>& allowed, const std::string& where) {
    fail_.Expected(n.head, "uma das instruções " + ChoiceText(allowed) + " em \"" + where + "\"");
  }

  void Page(const Node& n, PageSetup& p) {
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
        const int32_t v = a.Int("o código do papel", 1, 32767);
        if (!IsKnownPaperSize(v))
          fail_.At(tok.pos, "esperado: um código de papel conhecido (1, 5, 8, 9, 11 ou 256), encontrado " + tok.text);
        p.paperSize = static_cast<int16_t>(v);
      } else if (k == "custom-size") {
        p.customWidth = a.Int("a largura em twips", 1, 1000000);
        p.customHeight = a.Int("a altura em twips", 1, 1000000);
      } else if (k == "orientation") {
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

  void Printer(const Node& n, PrinterSetting& p) {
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

  void Export(const Node& n, ExportDefaults& e) {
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

  void Table(const Node& n, Template& t) {
    Args a(n, fail_);
    TableDef def;
    def.pos = n.head.pos;
    const Token& nameTok = a.Peek("o nome da tabela");
    def.name = a.Word("o nome da tabela");
    if (def.name.find('.') != std::string::npos || def.name.find('-') != std::string::npos)
      fail_.At(nameTok.pos, "esperado: um nome de tabela sem \".\" nem \"-\", encontrado \"" + def.name + "\"");
    if (t.FindTable(def.name)) fail_.At(nameTok.pos, "esperado: um nome de tabela novo, \"" + def.name + "\" já existe");
    a.End();
    for (const Node& c : n.children) {
      Args ca(c, fail_);
      NoBlock(c);
      const std::string& k = c.head.text;
      if (k == "provider") def.provider = ca.String("o fornecedor");
      else if (k == "data-source") def.dataSource = ca.String("a origem dos dados");
      else if (k == "catalog") def.catalog = ca.String("a base de dados");
      else if (k == "user") def.user = ca.String("o utilizador");
      else if (k == "password")
        fail_.At(c.head.pos, "esperado: \"provider\", \"data-source\", \"catalog\" ou \"user\": o modelo não guarda palavras-passe");
      else Unknown(c, {"provider", "data-source", "catalog", "user"}, "table");
      ca.End();
    }
    t.tables.push_back(std::move(def));
  }

  ColumnRef Column(Args& a, const Template& t) {
    const Token& tok = a.Take("uma coluna \"Tabela.Coluna\"");
    return ColumnOf(tok, t);
  }
  ColumnRef ColumnOf(const Token& tok, const Template& t) {
    const auto dot = tok.text.find('.');
    if (tok.kind != Tok::Word || dot == std::string::npos || dot == 0 || dot + 1 == tok.text.size() ||
        tok.text.find('.', dot + 1) != std::string::npos)
      fail_.Expected(tok, "uma coluna \"Tabela.Coluna\"");
    ColumnRef c{tok.text.substr(0, dot), tok.text.substr(dot + 1)};
    if (!t.FindTable(c.table))
      fail_.At(tok.pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + c.table + "\"");
    return c;
  }

  void Link(const Node& n, Template& t) {
    Args a(n, fail_);
    NoBlock(n);
    LinkDef l;
    if (a.More() && a.Peek("").kind == Tok::Word && a.Peek("").text == "outer") {
      a.Take("");
      l.outer = true;
    }
    l.from = Column(a, t);
    const Token& op = a.Take("\"=\"");
    if (op.kind != Tok::Op || op.text != "=") fail_.Expected(op, "\"=\"");
    l.to = Column(a, t);
    a.End();
    if (l.from.table == l.to.table) fail_.At(n.head.pos, "esperado: uma ligação entre duas tabelas diferentes");
    t.links.push_back(l);
  }

  void Select(const Node& n, Template& t) {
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
    t.selection.push_back(std::move(s));
  }

  Variant DefaultValue(const Token& tok, int16_t type) {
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

  void Parameter(const Node& n, Template& t) {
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
        for (const auto& [word, code] : kTypes)
          if (tok.kind == Tok::Word && tok.text == word) {
            p.valueType = code;
            found = true;
          }
        int code = 0;
        const char* end = tok.text.data() + tok.text.size();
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
        p.multipleValues = ca.Choice({"no", "yes"}, "\"yes\" ou \"no\"") == 1;
      } else if (k == "default") {
        defaults.push_back(&ca.Take("o valor por omissão"));
      } else {
        Unknown(c, {"prompt", "type", "multiple", "default"}, "parameter");
      }
      ca.End();
    }
    (void)seenType;
    for (const Token* d : defaults) p.defaults.push_back(DefaultValue(*d, p.valueType));
    t.parameters.push_back(std::move(p));
  }

  void Area(const Node& n, Template& t) {
    Args a(n, fail_);
    static const std::vector<std::string> kKinds = {"report-header", "page-header", "details",
                                                    "page-footer", "report-footer"};
    AreaDef area;
    const size_t kind = a.Choice(kKinds, "o tipo de área (" + ChoiceText(kKinds) + ")");
    area.kind = static_cast<AreaKind>(kind);
    area.name = kKinds[kind];
    a.End();
    NeedBlock(n);
    for (const AreaDef& other : t.areas)
      if (other.kind == area.kind) fail_.At(n.args[0].pos, "esperado: uma só área \"" + area.name + "\"");
    for (const Node& c : n.children) {
      if (c.head.text != "section") Unknown(c, {"section"}, "area");
      area.sections.push_back(Section(c, t));
    }
    InsertArea(t, std::move(area));
  }

  // Areas print in the order of their kinds, whatever the file's order.
  static std::pair<int, int> Rank(const AreaDef& a) {
    switch (a.kind) {
      case AreaKind::ReportHeader: return {0, 0};
      case AreaKind::PageHeader: return {1, 0};
      case AreaKind::GroupHeader: return {2, a.group};
      case AreaKind::Details: return {3, 0};
      case AreaKind::GroupFooter: return {4, -a.group};
      case AreaKind::PageFooter: return {5, 0};
      case AreaKind::ReportFooter: return {6, 0};
    }
    return {7, 0};
  }
  static void InsertArea(Template& t, AreaDef area) {
    auto it = t.areas.begin();
    while (it != t.areas.end() && Rank(*it) <= Rank(area)) ++it;
    t.areas.insert(it, std::move(area));
  }

  // group Name { by Tabela.Coluna [descending] ...; keep-together; repeat-header;
  //              header { section ... } footer { section ... } }
  void Group(const Node& n, Template& t) {
    Args a(n, fail_);
    GroupDef g;
    g.pos = n.head.pos;
    const Token& nameTok = a.Peek("o nome do grupo");
    g.name = a.Word("o nome do grupo");
    if (g.name == "page" || g.name == "report" || g.name.find('.') != std::string::npos)
      fail_.At(nameTok.pos, "esperado: um nome de grupo sem \".\" que não seja \"page\" nem \"report\", encontrado \"" +
                                g.name + "\"");
    for (const GroupDef& other : t.groups)
      if (text::EqualsIgnoreCase(other.name, g.name))
        fail_.At(nameTok.pos, "esperado: um nome de grupo novo, \"" + g.name + "\" já existe");
    a.End();
    NeedBlock(n);
    const int index = static_cast<int>(t.groups.size());
    std::vector<AreaDef> areas;
    bool seenHeader = false, seenFooter = false;
    for (const Node& c : n.children) {
      const std::string& k = c.head.text;
      if (k == "by") {
        Args ca(c, fail_);
        NoBlock(c);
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
        g.keys.push_back(FormulaKey(ca, t, g.name, g.keys.size()));
        ca.End();
      } else if (k == "keep-together" || k == "repeat-header") {
        Args(c, fail_).End();
        NoBlock(c);
        (k == "keep-together" ? g.keepTogether : g.repeatHeader) = true;
      } else if (k == "header" || k == "footer") {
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
        areas.push_back(std::move(area));
      } else {
        Unknown(c, {"by", "by-formula", "keep-together", "repeat-header", "header", "footer"}, "group");
      }
    }
    if (g.keys.empty()) fail_.At(n.head.pos, "esperado: \"by\" com a chave do grupo em \"group\"");
    t.groups.push_back(std::move(g));
    for (AreaDef& area : areas) InsertArea(t, std::move(area));
  }

  GroupKey FormulaKey(Args& a, const Template& t, const std::string& group, size_t index) {
    GroupKey key;
    Token tok = a.Take("uma expressão");
    if (tok.kind != Tok::Expr) fail_.Expected(tok, "uma expressão");
    // An optional "descending" (or "ascending") before the expression.
    for (const char* word : {"descending", "ascending"}) {
      const size_t n = std::string_view(word).size();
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
      if (r.kind == ExpressionReference::Kind::Column && !t.FindTable(r.column.table))
        fail_.At(r.pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + r.column.table + "\"");
      if (r.kind == ExpressionReference::Kind::Parameter) pendingParams_.emplace_back(r.parameter, r.pos);
      if (r.kind == ExpressionReference::Kind::PageNumber || r.kind == ExpressionReference::Kind::TotalPages)
        fail_.At(r.pos, "esperado: uma chave que só dependa da linha em \"by-formula\", encontrado um valor da página");
    }
    if (const auto calls = key.formula->Aggregates(); !calls.empty())
      fail_.At(calls.front()->pos, "esperado: uma chave que só dependa da linha em \"by-formula\", encontrado o total " +
                                       calls.front()->Name());
    // Its values are kept in a column of their own, which no table has.
    key.column = {"", "#" + group + "#" + std::to_string(index + 1)};
    return key;
  }

  // Names after "per" and "each" may belong to groups declared further on.
  void ResolveSummaries(Template& t, bool isSubreport) {
    const auto find = [&](const std::string& name) {
      for (size_t i = 0; i < t.groups.size(); ++i)
        if (text::EqualsIgnoreCase(t.groups[i].name, name)) return static_cast<int>(i);
      return -1;
    };
    // The levels of totals called in expressions: "report", "page" (not in
    // a subreport) or a group of this template.
    const auto checkLevels = [&](const ExpressionPtr& e) {
      if (!e) return;
      for (const AggregateCall* call : e->Aggregates()) {
        if (call->over.empty() || text::EqualsIgnoreCase(call->over, "report")) continue;
        if (text::EqualsIgnoreCase(call->over, "page")) {
          if (isSubreport)
            fail_.At(call->pos, "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas) em " +
                                    call->Name() + ", encontrado \"page\"");
          continue;
        }
        if (find(call->over) < 0)
          fail_.At(call->pos, "esperado: \"page\", \"report\" ou um grupo declarado com \"group\" em " +
                                  call->Name() + ", encontrado \"" + call->over + "\"");
      }
    };
    for (const AreaDef& area : t.areas)
      for (const SectionDef& s : area.sections) {
        checkLevels(s.suppressIf);
        for (const ReportObject& o : s.objects) {
          checkLevels(o.formula);
          checkLevels(o.suppressIf);
          for (const ConditionalFormat& f : o.formats) checkLevels(f.condition);
        }
      }
    for (AreaDef& area : t.areas)
      for (SectionDef& s : area.sections)
        for (ReportObject& o : s.objects) {
          if (o.source != FieldSource::Summary) continue;
          SummaryDef& m = o.summary;
          const bool groupArea = area.kind == AreaKind::GroupHeader || area.kind == AreaKind::GroupFooter;
          const bool pageArea = area.kind == AreaKind::PageHeader || area.kind == AreaKind::PageFooter;
          if (m.perName.empty()) {
            if (groupArea) {
              m.scope = SummaryScope::Group;
              m.group = area.group;
            } else {
              m.scope = pageArea && !isSubreport ? SummaryScope::Page : SummaryScope::Report;
            }
          } else if (m.perName == "page") {
            if (isSubreport)
              fail_.At(m.perPos, "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas), encontrado \"page\"");
            m.scope = SummaryScope::Page;
          } else if (m.perName == "report") {
            m.scope = SummaryScope::Report;
          } else {
            m.scope = SummaryScope::Group;
            m.group = find(m.perName);
            if (m.group < 0)
              fail_.At(m.perPos, "esperado: \"page\", \"report\" ou um grupo declarado com \"group\", encontrado \"" +
                                     m.perName + "\"");
            if (groupArea && m.group > area.group)
              fail_.At(m.perPos, "esperado: o grupo " + t.groups[area.group].name +
                                     " ou um grupo exterior a ele, encontrado \"" + m.perName + "\"");
            if (!groupArea && area.kind != AreaKind::Details)
              fail_.At(m.perPos, "esperado: \"page\" ou \"report\" fora dos grupos e dos detalhes, encontrado \"" +
                                     m.perName + "\"");
          }
          if (!m.eachName.empty()) {
            m.each = find(m.eachName);
            if (m.each < 0)
              fail_.At(m.eachPos, "esperado: um grupo declarado com \"group\" depois de \"each\", encontrado \"" +
                                      m.eachName + "\"");
            if (m.scope == SummaryScope::Group && m.each <= m.group)
              fail_.At(m.eachPos, "esperado: um grupo interior a " + t.groups[m.group].name +
                                      " depois de \"each\", encontrado \"" + m.eachName + "\"");
          }
        }
  }

  SectionDef Section(const Node& n, Template& t) {
    Args a(n, fail_);
    SectionDef s;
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
        s.suppressIf = Condition(ca, t, "suppress-if");
        ca.End();
      } else if (k == "text" || k == "field" || k == "formula" || k == "line" || k == "box" || k == "barcode" || k == "image" ||
                 k == "subreport") {
        s.objects.push_back(Object(c, t));
      } else {
        Unknown(c, kAllowed, "section");
      }
    }
    if (!seenHeight) fail_.At(n.head.pos, "esperado: \"height\" na secção");
    return s;
  }

  void Field(Args& a, ReportObject& o, const Template& t, bool summaries = false) {
    static const std::string kBarcode =
        "a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number ou page-count)";
    static const std::string kField =
        "a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number, page-count, page-n-of-m, "
        "sum, count, average, minimum, maximum ou running)";
    const std::string& what = summaries ? kField : kBarcode;
    const Token& tok = a.Take(what);
    static const std::vector<std::string> kSummaries = {"sum", "count", "average", "minimum", "maximum"};
    const auto kindOf = std::find(kSummaries.begin(), kSummaries.end(), tok.text);
    if (summaries && tok.kind == Tok::Word && (tok.text == "running" || kindOf != kSummaries.end())) {
      o.source = FieldSource::Summary;
      SummaryDef& m = o.summary;
      m.running = tok.text == "running";
      const size_t kind = m.running ? a.Choice(kSummaries, "o resumo (" + ChoiceText(kSummaries) + ")")
                                    : static_cast<size_t>(kindOf - kSummaries.begin());
      m.kind = static_cast<SummaryKind>(kind);
      m.operand = Column(a, t);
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

  ReportObject Object(const Node& n, const Template& t) {
    Args a(n, fail_);
    ReportObject o;
    o.pos = n.head.pos;
    const std::string& k = n.head.text;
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
      o.name = a.Word("o nome do sub-relatório");
    }
    a.End();
    if (o.kind == objectkind::kSubreport) {
      Subreport(n, o, t);
      return o;
    }
    for (const Node& c : n.children) {
      Args ca(c, fail_);
      const std::string& ok = c.head.text;
      if (o.kind == objectkind::kImage && ok != "align" && ok != "name" && ok != "suppress-if")
        Unknown(c, {"align", "name", "suppress-if"}, k);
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
        o.align = static_cast<Align>(ca.Choice({"left", "center", "right"}, "\"left\", \"center\" ou \"right\""));
      } else if (ok == "grow") {
        o.grow = true;
      } else if (ok == "shrink") {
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
    return o;
  }

  // An image names a file (beside the template, or by a path from its
  // folder) or a column holding the image's bytes. A file is read and
  // decoded now, so that a missing or broken one is reported here.
  void ImageSource(Args& a, ReportObject& o, const Template& t) {
    const Token& tok = a.Take("o ficheiro da imagem entre aspas ou a coluna (Tabela.Coluna)");
    if (tok.kind == Tok::String) {
      if (tok.text.empty()) fail_.At(tok.pos, "esperado: o nome do ficheiro da imagem, encontrado \"\"");
      o.imageFile = tok.text;
      const std::string path = ImagePath(t.fileName, tok.text);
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

  static std::string ImagePath(const std::string& templateFile, const std::string& name) {
    if (name.front() == '/') return name;
    const auto slash = templateFile.rfind('/');
    return slash == std::string::npos ? name : templateFile.substr(0, slash + 1) + name;
  }

  Symbology SymbologyOf(Args& a) {
    std::vector<std::string> keywords;
    for (const SymbologyNames& s : Symbologies()) keywords.push_back(s.keyword);
    return Symbologies()[a.Choice(keywords, "o tipo de código (" + ChoiceText(keywords) + ")")].symbology;
  }

  // The expression that ends a statement's line; its columns must name
  // declared tables and its parameters declared parameters.
  ExpressionPtr ExpressionArg(Args& a, const Template& t, const std::string& keyword, bool condition) {
    const Token& tok = a.Take(condition ? "uma condição" : "uma expressão");
    if (tok.kind != Tok::Expr) fail_.Expected(tok, condition ? "uma condição" : "uma expressão");
    auto e = std::make_shared<const Expression>(Expression::Parse(tok.text, fail_.File(), tok.pos));
    for (const ExpressionReference& r : e->References()) {
      switch (r.kind) {
        case ExpressionReference::Kind::Column:
          if (!t.FindTable(r.column.table))
            fail_.At(r.pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + r.column.table + "\"");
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
        default:
          break;
      }
    }
    return e;
  }
  ExpressionPtr Condition(Args& a, const Template& t, const std::string& keyword) {
    return ExpressionArg(a, t, keyword, true);
  }

  // "#RRGGBB".
  uint32_t Color(Args& a) {
    const Token& tok = a.Take("uma cor \"#RRGGBB\"");
    const std::string& v = tok.text;
    if (tok.kind != Tok::String || v.size() != 7 || v[0] != '#' ||
        v.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      fail_.Expected(tok, "uma cor \"#RRGGBB\"");
    return static_cast<uint32_t>(std::stoul(v.substr(1), nullptr, 16));
  }

  // `when CONDITION { font ... | bold | italic | color "#RRGGBB" }`.
  void When(const Node& n, Args& a, ReportObject& o, const Template& t) {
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
    o.formats.push_back(std::move(f));
  }

  void Subreport(const Node& n, ReportObject& o, const Template& main) {
    NeedBlock(n);
    auto sub = std::make_shared<Template>();
    sub->fileName = main.fileName;
    sub->page = main.page;
    Builder inner(fail_);
    inner.Body(n.children, *sub, true);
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
    o.subreport = std::move(sub);
  }

  // A length in the labels block's unit (twips unless "unit" says otherwise).
  static double Length(Args& a, const std::string& what, double unit, double min) {
    return a.Real(what, min, 1e6 / unit) * unit;
  }

  // A whole number, or a parameter that gives it at run time.
  void NumberOrParameter(Args& a, const std::string& what, int32_t max, int32_t& number, std::string& parameter) {
    const Token& tok = a.Peek("um número inteiro ou um parâmetro \"?Nome\" (" + what + ")");
    if (tok.kind == Tok::Param) {
      a.Take("");
      parameter = tok.text;
      pendingParams_.emplace_back(tok.text, tok.pos);
    } else {
      number = a.Int(what, 1, max);
      parameter.clear();
    }
  }

  void Labels(const Node& n, Template& t) {
    Args(n, fail_).End();
    NeedBlock(n);
    labelsAt_ = n.head.pos;
    LabelSheetDef s;
    PageSetup paperSetup;
    double unit = 1;  // twips per unit
    bool sized = false, pitched = false;
    std::optional<std::pair<double, double>> gap;
    static const std::vector<std::string> kAllowed = {
        "sheet", "unit", "paper-size", "custom-size", "orientation", "grid", "label-size", "margins",
        "pitch", "gap", "order", "first-position", "copies", "outline"};
    bool first = true;
    for (const Node& c : n.children) {
      Args a(c, fail_);
      NoBlock(c);
      const std::string& k = c.head.text;
      if (k == "sheet") {
        if (!first) fail_.At(c.head.pos, "esperado: \"sheet\" como primeira instrução de \"labels\"");
        const Token& tok = a.Peek("o nome de uma folha de etiquetas");
        const StockSheet* stock = FindStockSheet(a.Word("o nome de uma folha de etiquetas"));
        if (!stock)
          fail_.At(tok.pos, "esperado: uma folha de etiquetas conhecida (" + StockSheetNames() + "), encontrado \"" +
                                tok.text + "\"");
        s.stock = stock->name;
        paperSetup = stock->paper;
        s.columns = stock->columns;
        s.rows = stock->rows;
        s.labelWidth = stock->labelWidth;
        s.labelHeight = stock->labelHeight;
        s.leftMargin = stock->leftMargin;
        s.topMargin = stock->topMargin;
        s.horizontalPitch = stock->horizontalPitch;
        s.verticalPitch = stock->verticalPitch;
        sized = pitched = true;
      } else if (k == "unit") {
        static const double kUnits[] = {1, 1440.0 / 25.4, 1440};
        unit = kUnits[a.Choice({"twips", "mm", "inch"}, "\"twips\", \"mm\" ou \"inch\"")];
      } else if (k == "paper-size") {
        const Token& tok = a.Peek("um número inteiro (o código do papel)");
        const int32_t v = a.Int("o código do papel", 1, 32767);
        if (!IsKnownPaperSize(v))
          fail_.At(tok.pos, "esperado: um código de papel conhecido (1, 5, 8, 9, 11 ou 256), encontrado " + tok.text);
        paperSetup.paperSize = static_cast<int16_t>(v);
      } else if (k == "custom-size") {
        paperSetup.customWidth = static_cast<int32_t>(std::lround(Length(a, "a largura do papel", unit, 1)));
        paperSetup.customHeight = static_cast<int32_t>(std::lround(Length(a, "a altura do papel", unit, 1)));
      } else if (k == "orientation") {
        paperSetup.orientation =
            static_cast<int16_t>(a.Choice({"portrait", "landscape"}, "\"portrait\" ou \"landscape\"") + 1);
      } else if (k == "grid") {
        s.columns = a.Int("o número de colunas", 1, 100);
        s.rows = a.Int("o número de filas", 1, 100);
      } else if (k == "label-size") {
        s.labelWidth = Length(a, "a largura da etiqueta", unit, 0.01);
        s.labelHeight = Length(a, "a altura da etiqueta", unit, 0.01);
        sized = true;
        if (!pitched) s.horizontalPitch = s.labelWidth, s.verticalPitch = s.labelHeight;
      } else if (k == "margins") {
        s.leftMargin = Length(a, "a margem esquerda", unit, 0);
        s.topMargin = Length(a, "a margem de cima", unit, 0);
      } else if (k == "pitch" || k == "gap") {
        if (pitchAt_.line != 0)
          fail_.At(c.head.pos, "esperado: um só \"pitch\" ou \"gap\" em \"labels\"");
        pitchAt_ = c.head.pos;
        const double h = Length(a, k == "pitch" ? "o passo horizontal" : "o espaço entre colunas", unit, 0);
        const double v = Length(a, k == "pitch" ? "o passo vertical" : "o espaço entre filas", unit, 0);
        if (k == "gap") {
          gap = std::make_pair(h, v);
        } else {
          s.horizontalPitch = h;
          s.verticalPitch = v;
        }
        pitched = true;
      } else if (k == "order") {
        s.downFirst = a.Choice({"across", "down"}, "\"across\" ou \"down\"") == 1;
      } else if (k == "first-position") {
        firstPositionAt_ = c.head.pos;
        NumberOrParameter(a, "a primeira posição", 10000, s.firstPosition, s.firstPositionParameter);
      } else if (k == "copies") {
        copiesAt_ = c.head.pos;
        NumberOrParameter(a, "as cópias de cada etiqueta", 999, s.copies, s.copiesParameter);
      } else if (k == "outline") {
        s.outline = true;
      } else {
        Unknown(c, kAllowed, "labels");
      }
      a.End();
      first = false;
    }
    if (!sized) fail_.At(n.endPos, "esperado: \"sheet\" ou \"label-size\" em \"labels\"");
    if (gap) {
      s.horizontalPitch = s.labelWidth + gap->first;
      s.verticalPitch = s.labelHeight + gap->second;
    }
    if (paperSetup.paperSize == paper::kCustom && (paperSetup.customWidth <= 0 || paperSetup.customHeight <= 0))
      fail_.At(n.head.pos, "esperado: \"custom-size\" com largura e altura para o papel 256 (medida própria)");
    sheetPaper_ = paperSetup;
    t.labels = s;
  }

  // The sheet's checks that need the whole template: its paper, its size
  // against the labels, and the parameters it names.
  void FinishLabels(Template& t) {
    const LabelSheetDef& s = *t.labels;
    if (pagePaper_)
      fail_.At(*pagePaper_, "esperado: as margens dentro da etiqueta em \"page\"; numa folha de etiquetas o "
                            "papel é dado em \"labels\"");
    t.page.paperSize = sheetPaper_.paperSize;
    t.page.orientation = sheetPaper_.orientation;
    t.page.customWidth = sheetPaper_.customWidth;
    t.page.customHeight = sheetPaper_.customHeight;
    constexpr double kSlack = 1;  // twips: sizes sold in millimetres do not round evenly
    if (s.horizontalPitch + kSlack < s.labelWidth || s.verticalPitch + kSlack < s.labelHeight)
      fail_.At(pitchAt_.line ? pitchAt_ : labelsAt_,
               "esperado: um passo pelo menos do tamanho da etiqueta (as etiquetas não se sobrepõem)");
    const PageSize paperSize = PageSizeOf(t.page);
    const double right = s.leftMargin + (s.columns - 1) * s.horizontalPitch + s.labelWidth;
    const double bottom = s.topMargin + (s.rows - 1) * s.verticalPitch + s.labelHeight;
    if (right > paperSize.width + kSlack || bottom > paperSize.height + kSlack)
      fail_.At(labelsAt_, "esperado: etiquetas que caibam no papel (" + std::to_string(paperSize.width) + " x " +
                              std::to_string(paperSize.height) + " twips), mas chegam a " +
                              std::to_string(std::lround(right)) + " x " + std::to_string(std::lround(bottom)));
    if (s.firstPositionParameter.empty() && s.firstPosition > s.PerSheet())
      fail_.At(firstPositionAt_, "esperado: uma posição de 1 a " + std::to_string(s.PerSheet()) +
                                     " (a folha tem " + std::to_string(s.PerSheet()) + " etiquetas), encontrado " +
                                     std::to_string(s.firstPosition));
    const auto numeric = [&](const std::string& name, SourcePos at) {
      const ParameterDef* p = t.FindParameter(name);
      if (p && (p->multipleValues || (p->valueType != valuetype::kNumber && p->valueType != valuetype::kCurrency)))
        fail_.At(at, "esperado: um parâmetro numérico de um só valor, encontrado \"?" + name + "\"");
    };
    if (!s.firstPositionParameter.empty()) numeric(s.firstPositionParameter, firstPositionAt_);
    if (!s.copiesParameter.empty()) numeric(s.copiesParameter, copiesAt_);
  }

  void OrderAsGiven(const Node& n, Template& t) {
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

  const Failure& fail_;
  SourcePos pageFor_{};
  std::optional<SourcePos> pagePaper_;  // where the page block names its paper
  // The labels block: its paper, and where its statements stand for later checks.
  PageSetup sheetPaper_;
  SourcePos labelsAt_, firstPositionAt_, copiesAt_, pitchAt_;
  std::vector<std::pair<std::string, SourcePos>> pendingParams_;
  std::vector<std::pair<std::string, SourcePos>> pendingMulti_;
};

}  // namespace

void RaiseTemplateError(const std::string& file, SourcePos pos, const std::string& message) {
  Raise(err::kInvalidTemplate,
        "Modelo inválido " + file + ", linha " + std::to_string(pos.line) + ", coluna " +
            std::to_string(pos.column) + ": " + message,
        "Tarvonel.Report");
}

const ParameterDef* Template::FindParameter(const std::string& name) const {
  for (const auto& p : parameters)
    if (text::EqualsIgnoreCase(p.name, name)) return &p;
  return nullptr;
}

const AreaDef* Template::FindArea(AreaKind kind, int group) const {
  for (const AreaDef& a : areas)
    if (a.kind == kind && a.group == group) return &a;
  return nullptr;
}

const TableDef* Template::FindTable(const std::string& name) const {
  for (const auto& t : tables)
    if (text::EqualsIgnoreCase(t.name, name)) return &t;
  return nullptr;
}

bool IsKnownPaperSize(int32_t code) {
  switch (code) {
    case paper::kLetter: case paper::kLegal: case paper::kA3: case paper::kA4: case paper::kA5:
    case paper::kCustom:
      return true;
    default:
      return false;
  }
}

PageSize PageSizeOf(const PageSetup& setup) {
  PageSize s;
  switch (setup.paperSize) {
    case paper::kLetter: s = {12240, 15840}; break;
    case paper::kLegal: s = {12240, 20160}; break;
    case paper::kA3: s = {16839, 23814}; break;
    case paper::kA4: s = {11906, 16838}; break;
    case paper::kA5: s = {8391, 11906}; break;
    case paper::kCustom: s = {setup.customWidth, setup.customHeight}; break;
    default: Raise(tarvonel::err::kInvalidPropertyValue, "Tarvonel.Report");
  }
  // Sizes are given as the paper stands in portrait; landscape turns it.
  if (setup.orientation == paper::kLandscape) std::swap(s.width, s.height);
  return s;
}

Template ParseTemplate(std::string_view text, const std::string& fileName) {
  const Failure fail(fileName);
  std::vector<Token> tokens = Lexer(text, fail).Run();
  std::vector<Node> nodes = TreeParser(std::move(tokens), fail).Run();
  if (nodes.empty() || nodes[0].head.text != "tarvonel-template")
    fail.At(nodes.empty() ? SourcePos{1, 1} : nodes[0].head.pos,
            "esperado: \"tarvonel-template 1\" no início do ficheiro");
  {
    Args a(nodes[0], fail);
    const Token& v = a.Take("a versão do formato (1)");
    if (v.kind != Tok::Number || v.text != "1") fail.Expected(v, "a versão do formato (1)");
    a.End();
  }
  Template t;
  t.fileName = fileName;
  nodes.erase(nodes.begin());
  Builder(fail).Body(nodes, t, false);
  return t;
}

Template LoadTemplate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Raise(tarvonel::err::kFileNotFound, "Ficheiro não encontrado: " + path, "Tarvonel.Report");
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) Raise(tarvonel::err::kPathFileAccess, "Erro ao ler o modelo: " + path, "Tarvonel.Report");
  std::string content = buf.str();
  if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
  return ParseTemplate(content, path);
}

}  // namespace tarvonel::engine
