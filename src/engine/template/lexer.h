// The template text as tokens: words, numbers, texts, parameters, operators,
// braces, line ends and the expressions that end some statements' lines.
// Shared by the loader's stages (syntax_tree.h, builder.h); not a public header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/template/template_loader.h"

namespace tarvonel::engine::tpl {

// Expr: the rest of a line after a statement that takes an expression.
// Comment: the text after a "#", to the end of its line.
enum class Tok { Word, Number, String, Param, Op, LBrace, RBrace, Newline, End, Expr, Comment };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  SourcePos pos;
};


// A token as a message names it.
std::string Describe(const Token& t);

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
double NumberValue(const Token& t, const Failure& fail);

inline bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
inline bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '.' || c == '-' || c >= 0x80;
}

// The tokens of `text`, ending with a line end and End; a character that
// starts no token, a text left open or bytes that are not UTF-8 raise the
// template error.
std::vector<Token> Tokenize(std::string_view text, const Failure& fail);

}  // namespace tarvonel::engine::tpl
