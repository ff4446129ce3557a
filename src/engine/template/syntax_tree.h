// The template's statements as a tree: each a keyword, its arguments and,
// for some, a block of statements.
#pragma once

#include <vector>

#include "engine/template/lexer.h"

namespace tarvonel::engine::tpl {

// A statement: a keyword, its arguments and, optionally, a block of statements.
struct Node {
  Token head;
  std::vector<Token> args;
  bool hasBlock = false;
  std::vector<Node> children;
  SourcePos endPos;  // where the arguments end, for "missing argument" messages
  Comments comments;     // before the statement, and at the end of its line
  Comments endComments;  // before the "}" that closes its block, and on that line
};

// The statements of the whole text; a brace out of place raises the template error.
// The comments after the last statement go to `endOfFile` when given.
std::vector<Node> ParseStatements(std::vector<Token> tokens, const Failure& fail, Comments* endOfFile = nullptr);

}  // namespace tarvonel::engine::tpl
