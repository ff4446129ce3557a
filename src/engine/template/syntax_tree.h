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
};

// The statements of the whole text; a brace out of place raises the template error.
std::vector<Node> ParseStatements(std::vector<Token> tokens, const Failure& fail);

}  // namespace tarvonel::engine::tpl
