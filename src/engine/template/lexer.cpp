/*
 * Turns template text into a vector of tokens for the tree parser. Run first checks that the whole
 * text is UTF-8. It then scans it byte by byte and picks a token reader from the current
 * character; Advance keeps the line and the column, counted in characters, in step with the byte
 * index. Emit watches the first word of each line. For a keyword whose statement ends in an
 * expression, it counts the plain arguments and then makes RestOfLine take the rest of the line
 * raw as one Expr token. Every error goes through Failure, whose calls do not return, so scanning
 * stops at the first one.
 */
#include "engine/template/lexer.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "core/text.h"

namespace tarvonel::engine::tpl {

// Line ends and the end of the file are named in words, a parameter with its "?" put back, and any
// other token by its text in quotes. For a text token that text is its decoded value, not its
// escapes as written.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::Newline: return "o fim da linha";
    case Tok::End: return "o fim do ficheiro";
    case Tok::String: return "\"" + t.text + "\"";
    case Tok::Param: return "\"?" + t.text + "\"";
    default: return "\"" + t.text + "\"";
  }
}

// std::from_chars reads the same whatever the process locale. A value out of range gets its own
// message. Any other parse failure, or characters left after the number, raises "expected a
// number". Both calls do not return, so v is returned only after a full parse.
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

namespace {

class Lexer {
 public:
  Lexer(std::string_view text, const Failure& fail) : s_(text), fail_(fail) {}

  // Every branch either consumes at least one character or raises, so the loop always ends.
  // Comment tokens are pushed directly, not through Emit, so they leave the line-start and
  // argument counts as they were.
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
        // Kept for the writer, without the blanks that end its line.
        Advance();
        const size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '\n') Advance();
        std::string text(s_.substr(start, i_ - start));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
        out.push_back({Tok::Comment, std::move(text), pos});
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
        // The name must follow the "?" at once, so "? x" fails here. The token keeps the name
        // without its "?" but takes the position of the "?".
        if (i_ >= s_.size() || !IsWordStart(s_[i_]))
          fail_.At(Pos(), "esperado: o nome de um parâmetro depois de \"?\"");
        Token t = Word(pos);
        t.kind = Tok::Param;
        Emit(out, t);
      } else if (c == '=' || c == '<' || c == '>') {
        std::string op(1, static_cast<char>(c));
        Advance();
        // Only "<=", ">=", "==" and "<>" join into one operator. "=<" reads as "=" then "<",
        // because a "<" after "=" is not taken.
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
        // One whole character is decoded, so a character of several bytes shows whole in the
        // message.
        text::AppendUtf8(shown, text::DecodeUtf8(s_, p));
        fail_.At(pos, "esperado: uma palavra, um número, um texto entre aspas ou \"{\", encontrado \"" +
                          shown + "\"");
      }
    }
    // The trailing Newline comes even when the text has no final line break, so the parser always
    // finds a line end before End.
    out.push_back({Tok::Newline, "", Pos()});
    out.push_back({Tok::End, "", Pos()});
    return out;
  }

 private:
  SourcePos Pos() const { return {line_, column_}; }

  // Statements whose expression is the rest of their line, after so many
  // plain arguments (an expression has its own operators, texts and spaces).
  static int PlainArgumentsBeforeExpression(const std::string& keyword) {
    // The count is the tokens that come after the keyword and before the expression. "formula"
    // with four such tokens then has Expr for the rest of its line, and "when" has Expr right
    // after the keyword; -1 means the line has no expression.
    if (keyword == "formula") return 4;
    if (keyword == "return") return 1;
    if (keyword == "suppress-if" || keyword == "when" || keyword == "by-formula") return 0;
    return -1;
  }

  // A Newline resets the state, so the next token is a line's first. The first token, when it is a
  // Word, sets the count from its keyword. Each later token lowers a positive count by one. When
  // the count reaches 0, RestOfLine reads the expression at once. Trace for "return X a + b":
  // "return" sets 1, "X" lowers it to 0, and "a + b" becomes one Expr token.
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
    // Inside quotes, "#" and "{" are plain characters, so a text in the expression can hold them.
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
      // cut marks a "{" followed only by blanks up to the line end or a "#". Any other character
      // after it clears cut, and so does a second "{". In "x > 1 {" the Expr is "x > 1", and Run
      // then reads the "{" as the block's LBrace.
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
    // Lines and columns are counted as Advance counts them, one per decoded character, so the
    // error's position matches those of tokens.
    for (size_t p = 0; p < s_.size();) {
      const size_t start = p;
      const char32_t cp = text::DecodeUtf8(s_, p);
      // 0xFFFD counts as an error only when the bytes consumed are not that exact literal
      // sequence, so the literal itself passes.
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
    // Callers only call this with i_ inside the text. The newline case stays apart so that it
    // moves the line and resets the column.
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

  // Word characters include ".", "-" and bytes from 0x80 up, so "Orders.Total" or "net-value" is
  // one word.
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
    // A word character right after the digits fails, so "12ab", "1.2.3" and "5-3" raise here
    // instead of splitting into tokens.
    if (i_ < s_.size() && IsWordChar(s_[i_]))
      fail_.At(Pos(), "esperado: um espaço ou o fim da linha depois do número");
    return {Tok::Number, std::string(s_.substr(start, i_ - start)), pos};
  }

  Token String(SourcePos pos) {
    Advance();
    std::string value;
    while (true) {
      // Reached at the line end as well as at the end of the text, since a text cannot span lines.
      // The message gives the column of the opening quote.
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
        // A backslash as the last byte loops back to the check above, which reports the unclosed
        // text.
        if (i_ >= s_.size()) continue;
        const char e = s_[i_];
        switch (e) {
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          // Any other escape raises, including a backslash just before a line end.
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
      // Advance moves over one whole character, so a character of several bytes is copied whole.
      const size_t start = i_;
      Advance();
      value.append(s_.substr(start, i_ - start));
    }
    return {Tok::String, value, pos};
  }

  // The text and the Failure are held by reference only. Tokenize uses the Lexer only within its
  // own call.
  std::string_view s_;
  const Failure& fail_;
  size_t i_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool atLineStart_ = true;
  // -1 means no expression is pending on this line; a positive value is the plain tokens still
  // expected before it.
  int plainBeforeExpression_ = -1;
};


}  // namespace

std::vector<Token> Tokenize(std::string_view text, const Failure& fail) { return Lexer(text, fail).Run(); }

}  // namespace tarvonel::engine::tpl
