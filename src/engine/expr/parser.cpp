// Reading an expression's text into its tree: lexing, parsing, and binding a
// tree to a scope.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/expr/expression_tree.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

// ---- Lexing ----

enum class T { Number, Text, Word, Param, Op, End };

// One lexed token. `text` holds the raw source for numbers, words and operators, the decoded
// content for Text, and the name without its "?" for Param. `pos` is where the token starts, which
// for Param is the "?" itself.
struct Tok {
  T kind = T::End;
  std::string text;
  SourcePos pos;
};

// Any byte of 0x80 or above counts, so names may hold UTF-8 letters, taken byte by byte. Digits
// may continue a name but not start one.
bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool WordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Describes a token for error messages. A Param gets its "?" back because the token's text dropped
// it.
std::string Shown(const Tok& t) {
  switch (t.kind) {
    case T::End: return "o fim da expressão";
    case T::Text: return "o texto \"" + t.text + "\"";
    case T::Param: return "\"?" + t.text + "\"";
    default: return "\"" + t.text + "\"";
  }
}

}  // namespace

class ExpressionParser {
 public:
  // Line and column start from `pos`, so every reported position is a place in the template file
  // rather than an offset into the expression. `origin_` collects references while parsing and is
  // later shared by the Expression and its aggregate calls.
  ExpressionParser(std::string_view text, const std::string& file, SourcePos pos) : s_(text), line_(pos.line), col_(pos.column) {
    origin_ = std::make_shared<ExpressionOrigin>();
    origin_->file = file;
    origin_->text = std::string(text);
    origin_->pos = pos;
  }

  // All tokens are lexed before parsing starts. Empty or blank text fails on the End token.
  // Leftover tokens also fail: for "1 2", ParseExpr returns at "2", which is not End.
  Expression Run() {
    Lex();
    if (Peek().kind == T::End) Fail(Peek(), "uma expressão");
    NodePtr root = ParseExpr();
    if (Peek().kind != T::End) Fail(Peek(), "um operador ou o fim da expressão");
    Expression e;
    e.root_ = std::move(root);
    e.origin_ = origin_;
    return e;
  }

  // Copies the node. A subtree whose `pages` flag is unset is evaluated once against the scope and
  // becomes a Constant. If evaluation throws, it becomes a Failed node that keeps the error number
  // and text instead of letting the error escape. Either way it loses its children. Only
  // page-dependent subtrees keep their shape, and their children are folded one by one.
  static std::shared_ptr<ExpressionNode> Fold(const ExpressionNode& n, const ExpressionScope& s,
                                              const ExpressionOrigin& o) {
    auto out = std::make_shared<ExpressionNode>(n);
    if (!n.pages) {
      try {
        out->value = Eval(n, s, o);
        out->kind = ExpressionNode::Kind::Constant;
      } catch (const Error& e) {
        out->kind = ExpressionNode::Kind::Failed;
        out->errorNumber = e.Number();
        out->errorText = e.Description();
      }
      out->args.clear();
      return out;
    }
    for (NodePtr& a : out->args) a = Fold(*a, s, o);
    return out;
  }

  // These static helpers reach the private members of AggregateCall and Expression for the code
  // around this parser.
  static void SetAggregateArgument(AggregateCall& call, NodePtr arg, std::shared_ptr<const ExpressionOrigin> o) {
    call.argument_ = std::move(arg);
    call.origin_ = std::move(o);
  }
  static const ExpressionNode* ArgumentOf(const AggregateCall& c) { return c.argument_.get(); }
  static const ExpressionOrigin& OriginOf(const AggregateCall& c) { return *c.origin_; }
  static const std::shared_ptr<const ExpressionNode>& Root(const Expression& e) { return e.root_; }
  static const ExpressionOrigin& Origin(const Expression& e) { return *e.origin_; }
  static Expression Make(NodePtr root, std::shared_ptr<const ExpressionOrigin> o) {
    Expression e;
    e.root_ = std::move(root);
    e.origin_ = std::move(o);
    return e;
  }

 private:
  // Builds the "esperado: X, encontrado Y" message at the found token's position. Because it never
  // returns, callers need no code after a failed check.
  [[noreturn]] void Fail(const Tok& found, const std::string& what) const {
    FailAt(found.pos, "esperado: " + what + ", encontrado " + Shown(found));
  }
  [[noreturn]] void FailAt(SourcePos pos, const std::string& message) const {
    RaiseTemplateError(origin_->file, pos, message);
  }

  // -- lexer --
  SourcePos Here() const { return {line_, col_}; }
  // A newline advances the line and resets the column. Any other character is stepped over by
  // DecodeUtf8, which moves `i_` past one whole code point, so columns count characters rather
  // than bytes.
  void Advance() {
    if (s_[i_] == '\n') {
      ++line_;
      col_ = 1;
      ++i_;
      return;
    }
    text::DecodeUtf8(s_, i_);
    ++col_;
  }

  // Whitespace includes newlines, so an expression may span lines. The digit test comes before the
  // word test because WordChar accepts digits. Keywords such as and, or, not and mod are lexed as
  // plain words and recognised by the parser.
  void Lex() {
    while (true) {
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) Advance();
      const SourcePos pos = Here();
      if (i_ >= s_.size()) {
        toks_.push_back({T::End, "", pos});
        return;
      }
      const unsigned char c = s_[i_];
      if (std::isdigit(c)) {
        toks_.push_back(NumberTok(pos));
      } else if (c == '"') {
        toks_.push_back(TextTok(pos));
      } else if (c == '?') {
        // The name after "?" is lexed without a dot, so "?A.B" gives Param A and then fails on the
        // "." as an unknown character.
        Advance();
        if (i_ >= s_.size() || !WordStart(s_[i_])) FailAt(Here(), "esperado: o nome de um parâmetro depois de \"?\"");
        Tok t = WordTok(pos, false);
        t.kind = T::Param;
        toks_.push_back(t);
      } else if (WordStart(c)) {
        toks_.push_back(WordTok(pos, true));
      } else if (c == '<' || c == '>') {
        std::string op(1, static_cast<char>(c));
        Advance();
        // Only "<=", ">=" and "<>" join into one token. "><" stays two operators.
        if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) {
          op += s_[i_];
          Advance();
        }
        toks_.push_back({T::Op, op, pos});
      } else if (std::string_view("&+-*/(),=").find(static_cast<char>(c)) != std::string_view::npos) {
        Advance();
        toks_.push_back({T::Op, std::string(1, static_cast<char>(c)), pos});
      } else {
        // Decodes from a copy of the index so the error can quote the whole offending UTF-8
        // character without moving `i_`.
        std::string shown;
        size_t p = i_;
        text::AppendUtf8(shown, text::DecodeUtf8(s_, p));
        FailAt(pos, "esperado: um valor ou um operador (& + - * / = <> < <= > >= and or not), encontrado \"" + shown + "\"");
      }
    }
  }

  // Reads digits, an optional fraction and an optional signed exponent. "1.5e-3" is accepted,
  // while "1." and "1e" fail. A name character right after the number fails too, so "12abc" is
  // rejected at "a" instead of lexing as 12 followed by abc.
  Tok NumberTok(SourcePos pos) {
    const size_t start = i_;
    auto digits = [&] {
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) Advance();
    };
    digits();
    if (i_ < s_.size() && s_[i_] == '.') {
      Advance();
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_])))
        FailAt(Here(), "esperado: um algarismo depois do ponto decimal");
      digits();
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      Advance();
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) Advance();
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_])))
        FailAt(Here(), "esperado: os algarismos do expoente");
      digits();
    }
    if (i_ < s_.size() && WordChar(s_[i_])) FailAt(Here(), "esperado: um operador depois do número");
    return {T::Number, std::string(s_.substr(start, i_ - start)), pos};
  }

  // A text literal cannot cross a line break. The only escapes are \", \\, \n and \t, so "a\"b"
  // yields a"b. Other characters are copied as the byte range Advance stepped over, keeping
  // multi-byte characters whole.
  Tok TextTok(SourcePos pos) {
    Advance();
    std::string value;
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n')
        FailAt(Here(), "esperado: as aspas (\") que fecham o texto aberto na coluna " + std::to_string(pos.column));
      const char c = s_[i_];
      if (c == '"') {
        Advance();
        break;
      }
      if (c == '\\') {
        Advance();
        // At the end of input after a backslash, '\0' is used so the default branch reports the
        // error instead of reading past the end.
        const char e = i_ < s_.size() ? s_[i_] : '\0';
        switch (e) {
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          default: FailAt(Here(), "esperado: \\\", \\\\, \\n ou \\t depois de \\");
        }
        Advance();
        continue;
      }
      const size_t start = i_;
      Advance();
      value.append(s_.substr(start, i_ - start));
    }
    return {T::Text, value, pos};
  }

  // A name, with one ".Column" after it when `dotted`.
  Tok WordTok(SourcePos pos, bool dotted) {
    const size_t start = i_;
    while (i_ < s_.size() && WordChar(s_[i_])) Advance();
    // The dot joins only when a name character follows it. "T.Col" is one token, "T.1" is not, and
    // in "A.B.C" only "A.B" joins, leaving the second "." to fail in Lex.
    if (dotted && i_ + 1 < s_.size() && s_[i_] == '.' && WordStart(s_[i_ + 1])) {
      Advance();
      while (i_ < s_.size() && WordChar(s_[i_])) Advance();
    }
    return {T::Word, std::string(s_.substr(start, i_ - start)), pos};
  }

  // -- parser --
  const Tok& Peek() const { return toks_[k_]; }
  // Returns a reference into `toks_`. This stays valid because no tokens are added after Lex
  // finishes.
  const Tok& Next() { return toks_[k_++]; }
  bool IsOp(const char* op) const { return Peek().kind == T::Op && Peek().text == op; }
  // Case-insensitive, so "AND", "And" and "and" all match.
  bool IsKeyword(const char* word) const {
    return Peek().kind == T::Word && text::EqualsIgnoreCase(Peek().text, word);
  }
  // Words that cannot name a function. The parser handles them as operators or constants before
  // reaching a call.
  static bool Reserved(const std::string& w) {
    for (const char* k : {"if", "then", "else", "and", "or", "not", "mod", "true", "false", "null"})
      if (text::EqualsIgnoreCase(w, k)) return true;
    return false;
  }

  static std::shared_ptr<ExpressionNode> NewNode(ExpressionNode::Kind kind, SourcePos pos) {
    auto n = std::make_shared<ExpressionNode>();
    n->kind = kind;
    n->pos = pos;
    return n;
  }
  // Evaluation recurses through the levels: a limit keeps a pathological
  // expression from exhausting the stack.
  static constexpr int kMaxDepth = 400;

  // Sets `pages` when any child is page-dependent, which is what Fold relies on. Sets `depth` to
  // one more than the deepest child. In "1+1+1", for example, each "+" node sits one level above
  // its left operand. A tree taller than kMaxDepth fails at the operator's position.
  NodePtr Join(ExpressionNode::Kind kind, Op op, SourcePos pos, std::vector<NodePtr> args) const {
    auto n = NewNode(kind, pos);
    n->op = op;
    for (const NodePtr& a : args) {
      n->pages = n->pages || a->pages;
      n->depth = std::max(n->depth, a->depth + 1);
    }
    if (n->depth > kMaxDepth) TooDeep(pos);
    n->args = std::move(args);
    return n;
  }

  [[noreturn]] void TooDeep(SourcePos pos) const {
    FailAt(pos, "esperado: uma expressão com menos de " + std::to_string(kMaxDepth) +
                    " níveis de operadores, parênteses e funções");
  }

  // `nesting_` counts parser recursion, and `depth` counts tree height. Both are needed because
  // parentheses make no node: "((((1))))" recurses without raising any depth.
  NodePtr ParseExpr() {
    // Parentheses, "if", "not" and signs nest by recursion here.
    if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
    NodePtr e = ParseExprAtLevel();
    --nesting_;
    return e;
  }
  // "not" binds looser than comparisons, so "not a = b" means not (a = b). Each extra "not"
  // recurses and counts toward `nesting_`.
  NodePtr ParseNot() {
    if (IsKeyword("not")) {
      if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
      const SourcePos pos = Next().pos;
      NodePtr e = Join(ExpressionNode::Kind::Unary, Op::Not, pos, {ParseNot()});
      --nesting_;
      return e;
    }
    return ParseComparison();
  }

  // The condition, the then-value and the else-value are each full expressions. The else-value
  // therefore runs as far as the input allows.
  NodePtr ParseExprAtLevel() {
    if (IsKeyword("if")) {
      const SourcePos pos = Next().pos;
      NodePtr c = ParseExpr();
      if (!IsKeyword("then")) Fail(Peek(), "\"then\" depois da condição de \"if\"");
      Next();
      NodePtr a = ParseExpr();
      if (!IsKeyword("else")) Fail(Peek(), "\"else\" depois do valor de \"then\"");
      Next();
      NodePtr b = ParseExpr();
      return Join(ExpressionNode::Kind::If, Op::Add, pos, {c, a, b});
    }
    return ParseOr();
  }
  // Precedence from loosest to tightest: if, or, and, not, comparison, &, + and -, * / mod, sign,
  // then primary. Each loop associates to the left, so "a or b or c" is ((a or b) or c).
  NodePtr ParseOr() {
    NodePtr left = ParseAnd();
    while (IsKeyword("or")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::Or, Op::Add, pos, {left, ParseAnd()});
    }
    return left;
  }
  NodePtr ParseAnd() {
    NodePtr left = ParseNot();
    while (IsKeyword("and")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::And, Op::Add, pos, {left, ParseNot()});
    }
    return left;
  }
  NodePtr ParseComparison() {
    NodePtr left = ParseConcat();
    static const std::pair<const char*, Op> kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                      {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
    // Comparisons chain left to right, so "1 < 2 < 3" parses as ((1 < 2) < 3). After each match
    // the scan of kOps restarts. Table order does not matter because "<=" already arrives as a
    // single token.
    for (bool more = true; more;) {
      more = false;
      for (const auto& [text, op] : kOps)
        if (IsOp(text)) {
          const SourcePos pos = Next().pos;
          left = Join(ExpressionNode::Kind::Binary, op, pos, {left, ParseConcat()});
          more = true;
          break;
        }
    }
    return left;
  }
  NodePtr ParseConcat() {
    NodePtr left = ParseSum();
    while (IsOp("&")) {
      const SourcePos pos = Next().pos;
      left = Join(ExpressionNode::Kind::Binary, Op::Concat, pos, {left, ParseSum()});
    }
    return left;
  }
  NodePtr ParseSum() {
    NodePtr left = ParseProduct();
    while (IsOp("+") || IsOp("-")) {
      const Tok& t = Next();
      left = Join(ExpressionNode::Kind::Binary, t.text == "+" ? Op::Add : Op::Sub, t.pos, {left, ParseProduct()});
    }
    return left;
  }
  NodePtr ParseProduct() {
    NodePtr left = ParseUnary();
    while (IsOp("*") || IsOp("/") || IsKeyword("mod")) {
      const Tok& t = Next();
      // Any token that is neither "*" nor "/" reaching here is a "mod" keyword in some case, so it
      // maps to Mod.
      const Op op = t.text == "*" ? Op::Mul : t.text == "/" ? Op::Div : Op::Mod;
      left = Join(ExpressionNode::Kind::Binary, op, t.pos, {left, ParseUnary()});
    }
    return left;
  }
  NodePtr ParseUnary() {
    // A plus sign makes no node. "--x" gives Neg(Neg(x)). Signs bind tighter than "*", so "-a*b"
    // is (-a)*b, and "-2" is Neg applied to 2, not a negative constant.
    if (IsOp("-") || IsOp("+")) {
      if (++nesting_ > kMaxDepth) TooDeep(Peek().pos);
      const Tok& sign = Next();
      NodePtr e = sign.text == "-" ? Join(ExpressionNode::Kind::Unary, Op::Neg, sign.pos, {ParseUnary()}) : ParseUnary();
      --nesting_;
      return e;
    }
    return ParsePrimary();
  }

  NodePtr Constant(Variant v, SourcePos pos) {
    auto n = NewNode(ExpressionNode::Kind::Constant, pos);
    n->value = std::move(v);
    return n;
  }

  NodePtr ParsePrimary() {
    // A condition inside a larger expression: its "else" runs to the end.
    if (IsKeyword("if")) return ParseExpr();
    const Tok& t = Peek();
    using K = ExpressionNode::Kind;
    switch (t.kind) {
      case T::Number: {
        Next();
        double d = 0;
        // The literal is always read as a double first, and an overflowing or non-finite value
        // fails. It becomes an int32 constant only when it has no ".", "e" or "E" and fits:
        // "2147483647" is an int32, while "2147483648" and "2.0" stay doubles. Literals hold only
        // digits, so no lower bound is needed.
        const auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (ec != std::errc() || !std::isfinite(d))
          FailAt(t.pos, "esperado: um número que caiba num double, encontrado " + t.text);
        (void)ptr;
        const bool whole = t.text.find_first_of(".eE") == std::string::npos;
        if (whole && d <= std::numeric_limits<int32_t>::max()) return Constant(static_cast<int32_t>(d), t.pos);
        return Constant(d, t.pos);
      }
      case T::Text: Next(); return Constant(t.text, t.pos);
      case T::Param: {
        Next();
        auto n = NewNode(K::Parameter, t.pos);
        n->name = t.text;
        // Each ?Parameter is recorded in the origin's reference list, with one entry per
        // occurrence.
        Reference(ExpressionReference::Kind::Parameter, t.pos).parameter = t.text;
        return n;
      }
      case T::Op:
        if (t.text == "(") {
          Next();
          NodePtr inner = ParseExpr();
          // The message names the column of the opening parenthesis so unbalanced nesting can be
          // located.
          if (!IsOp(")")) Fail(Peek(), "\")\" a fechar o \"(\" da coluna " + std::to_string(t.pos.column));
          Next();
          return inner;
        }
        break;
      case T::Word: return ParseName();
      case T::End: break;
    }
    Fail(t, "um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\")");
  }

  // Returns the new entry so the caller can fill in its column or parameter. The reference is
  // valid only until the next push_back on the list.
  ExpressionReference& Reference(ExpressionReference::Kind kind, SourcePos pos) {
    origin_->references.push_back({kind, {}, {}, pos});
    return origin_->references.back();
  }

  // Checks run in this order. A dotted word is a column, split at its one dot. Next come true,
  // false and null, then the special names. After that a reserved word fails, and any other word
  // must be a function followed by "(".
  NodePtr ParseName() {
    const Tok t = Next();
    using K = ExpressionNode::Kind;
    const auto dot = t.text.find('.');
    if (dot != std::string::npos) {
      auto n = NewNode(K::Column, t.pos);
      n->column = {t.text.substr(0, dot), t.text.substr(dot + 1)};
      Reference(ExpressionReference::Kind::Column, t.pos).column = n->column;
      return n;
    }
    const std::string& w = t.text;
    if (text::EqualsIgnoreCase(w, "true") || text::EqualsIgnoreCase(w, "false"))
      return Constant(text::EqualsIgnoreCase(w, "true"), t.pos);
    if (text::EqualsIgnoreCase(w, "null")) return Constant(Null{}, t.pos);
    static const std::pair<const char*, K> kSpecial[] = {
        {"PageNumber", K::PageNumber}, {"TotalPages", K::TotalPages}, {"PrintDate", K::PrintDate}};
    for (const auto& [name, kind] : kSpecial)
      if (text::EqualsIgnoreCase(w, name)) {
        auto n = NewNode(kind, t.pos);
        // PrintDate does not depend on pages, so Bind can fold it to a constant. PageNumber and
        // TotalPages keep their subtree live.
        n->pages = kind != K::PrintDate;
        Reference(kind == K::PageNumber   ? ExpressionReference::Kind::PageNumber
                  : kind == K::TotalPages ? ExpressionReference::Kind::TotalPages
                                          : ExpressionReference::Kind::PrintDate,
                  t.pos);
        return n;
      }
    if (Reserved(w)) Fail(t, "um valor (número, \"texto\", Tabela.Coluna, ?Parâmetro, função ou \"(\")");
    if (!IsOp("("))
      Fail(t, "uma coluna \"Tabela.Coluna\", um parâmetro \"?Nome\", uma função seguida de \"(\", "
              "PageNumber, TotalPages ou PrintDate");
    const SourcePos open = Next().pos;
    std::vector<NodePtr> args;
    std::vector<SourcePos> argPos;
    // "f()" gives no arguments. "f(1,)" fails because ParseExpr meets ")". `argPos` keeps the
    // first token of each argument for later messages.
    if (!IsOp(")")) {
      while (true) {
        argPos.push_back(Peek().pos);
        args.push_back(ParseExpr());
        if (IsOp(",")) {
          Next();
          continue;
        }
        break;
      }
    }
    if (!IsOp(")")) Fail(Peek(), "\",\" ou \")\" a fechar o \"(\" da coluna " + std::to_string(open.column));
    Next();
    return Call(t, std::move(args), argPos);
  }

  static std::string Count(int n) { return std::to_string(n) + (n == 1 ? " argumento" : " argumentos"); }

  NodePtr Call(const Tok& name, std::vector<NodePtr> args, const std::vector<SourcePos>& argPos) {
    using K = ExpressionNode::Kind;
    const int given = static_cast<int>(args.size());
    // Aggregates are matched first, by their table name or by "Running" plus that name, ignoring
    // case. The spelling from the table becomes the node's name.
    for (const AggregateName& a : kAggregates) {
      std::string canonical = a.name;
      bool running = false;
      if (text::EqualsIgnoreCase(name.text, std::string("Running") + a.name)) {
        running = true;
        canonical = std::string("Running") + a.name;
      } else if (!text::EqualsIgnoreCase(name.text, a.name)) {
        continue;
      }
      // Count accepts 0 to 2 arguments and every other aggregate 1 to 2. The first argument must
      // be a per-row value, so nested totals and PageNumber or TotalPages are rejected.
      const int min = a.kind == AggregateKind::Count ? 0 : 1;
      if (given < min || given > 2)
        FailAt(name.pos, "esperado: " + (min == 0 ? std::string("até 2 argumentos") : "1 ou 2 argumentos") + " em \"" +
                             canonical + "\", encontrado " + std::to_string(given));
      auto n = NewNode(K::Aggregate, name.pos);
      n->name = canonical;
      AggregateCall& call = n->aggregate;
      call.kind = a.kind;
      call.running = running;
      call.pos = name.pos;
      if (given >= 1) {
        if (ContainsAggregate(*args[0]))
          FailAt(argPos[0], "esperado: um valor de cada linha em \"" + canonical + "\", encontrado outro total");
        if (args[0]->pages)
          FailAt(argPos[0], "esperado: um valor de cada linha em \"" + canonical + "\", encontrado PageNumber ou TotalPages");
      }
      if (given == 2) {
        // The level must be a single string literal. An expression such as "pa" & "ge" is a Binary
        // node and fails here.
        if (args[1]->kind != K::Constant || !args[1]->value.IsString())
          FailAt(argPos[1], "esperado: o nível do total entre aspas (\"report\", \"page\" ou o nome de um grupo)");
        call.over = args[1]->value.AsString();
      }
      // The key is built from canonical forms, so the same total written with different letter
      // case gets the same key. The argument is stored in the call rather than in `args`, so it
      // does not count toward depth or `pages`.
      call.key_ = canonical + "(" + (given >= 1 ? Canonical(*args[0]) : "") +
                  (given == 2 ? ", " + Canonical(*args[1]) : "") + ")";
      SetAggregateArgument(call, given >= 1 ? args[0] : nullptr, origin_);
      return n;
    }
    const FunctionDef* f = FindFunction(name.text);
    if (!f) FailAt(name.pos, "esperado: uma função conhecida, encontrado \"" + name.text + "\"");
    if (given < f->minArgs || given > f->maxArgs) {
      // Builds the arity wording. For example, 1 to 1 gives "1 argumento", 2 to 3 gives "2 ou 3
      // argumentos", and 1 to 3 gives "de 1 a 3 argumentos".
      const std::string want = f->minArgs == f->maxArgs ? Count(f->minArgs)
                               : f->maxArgs == f->minArgs + 1
                                   ? std::to_string(f->minArgs) + " ou " + Count(f->maxArgs)
                                   : "de " + std::to_string(f->minArgs) + " a " + Count(f->maxArgs);
      FailAt(name.pos, "esperado: " + want + " em \"" + f->name + "\", encontrado " + std::to_string(given));
    }
    auto n = std::const_pointer_cast<ExpressionNode>(Join(K::Call, Op::Add, name.pos, std::move(args)));
    n->function = f;
    n->name = f->name;
    return n;
  }

  // Walks only `args`. An aggregate's own argument is kept outside `args`, so this does not look
  // inside it.
  static bool ContainsAggregate(const ExpressionNode& n) {
    if (n.kind == ExpressionNode::Kind::Aggregate) return true;
    for (const NodePtr& a : n.args)
      if (ContainsAggregate(*a)) return true;
    return false;
  }

 public:
  // The expression as a text that equal expressions share.
  static std::string Canonical(const ExpressionNode& n) {
    using K = ExpressionNode::Kind;
    // Keywords print in lower case while columns and parameters print in upper case, so letter
    // case does not split equal expressions. Text is re-escaped. Numbers use %.17g, so int 2 and
    // double 2.0 both print "2".
    switch (n.kind) {
      case K::Constant:
        if (n.value.IsString()) return "\"" + text::Replace(text::Replace(n.value.AsString(), "\\", "\\\\"), "\"", "\\\"") + "\"";
        if (n.value.IsNull()) return "null";
        if (n.value.Type() == VarType::Boolean) return n.value.AsBool() ? "true" : "false";
        if (n.value.Type() == VarType::Date) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "Date#%.17g", n.value.AsDate().serial);
          return buf;
        }
        {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.17g", Num(n.value));
          return buf;
        }
      case K::Failed: return "<erro>";
      case K::Column: return text::UCase(n.column.Text());
      case K::Parameter: return "?" + text::UCase(n.name);
      case K::PageNumber: return "PageNumber";
      case K::TotalPages: return "TotalPages";
      case K::PrintDate: return "PrintDate";
      case K::Unary: return std::string(n.op == Op::Not ? "not " : "-") + "(" + Canonical(*n.args[0]) + ")";
      case K::Binary: {
        // Indexed by the numeric value of Op, so this table's order must follow Op's order.
        static const char* kNames[] = {"+", "-", "*", "/", "mod", "&", "=", "<>", "<", "<=", ">", ">="};
        return "(" + Canonical(*n.args[0]) + " " + kNames[static_cast<int>(n.op)] + " " + Canonical(*n.args[1]) + ")";
      }
      case K::And:
      case K::Or:
        return "(" + Canonical(*n.args[0]) + (n.kind == K::And ? " and " : " or ") + Canonical(*n.args[1]) + ")";
      case K::If:
        return "(if " + Canonical(*n.args[0]) + " then " + Canonical(*n.args[1]) + " else " + Canonical(*n.args[2]) + ")";
      case K::Call: {
        std::string s = n.name + "(";
        for (size_t i = 0; i < n.args.size(); ++i) s += (i ? ", " : "") + Canonical(*n.args[i]);
        return s + ")";
      }
      case K::Aggregate: return n.aggregate.Key();
    }
    return {};
  }

 private:
  // `s_` is only a view, so the text passed to Parse must outlive the parser. Tokens copy their
  // own text. `i_` is a byte index into `s_`, and `k_` is an index into `toks_`.
  std::string_view s_;
  size_t i_ = 0;
  int line_, col_;
  std::vector<Tok> toks_;
  size_t k_ = 0;
  int nesting_ = 0;
  std::shared_ptr<ExpressionOrigin> origin_;
};

Expression Expression::Parse(std::string_view text, const std::string& file, SourcePos pos) {
  // A new parser is built for each call, so lexer and parser state never carry over between
  // expressions.
  return ExpressionParser(text, file, pos).Run();
}

Expression Expression::Bind(const ExpressionScope& scope) const {
  // The folded tree keeps the same origin, so the bound expression reports errors and references
  // against the original text and file.
  return ExpressionParser::Make(ExpressionParser::Fold(*root_, scope, *origin_), origin_);
}

}  // namespace tarvonel::engine
