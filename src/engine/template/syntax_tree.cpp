/*
 * Builds the tree of statements from the token vector that Tokenize makes, relying on its final
 * Newline and End so that Peek never runs past the end. Statements loops over a block, or the
 * whole file, and gathers whole-line comments to attach to the next statement. Statement takes a
 * head word and every token up to the line end as arguments. On a "{" it recurses into Statements
 * for the children. Comments left with no statement after them become the block's end comments, or
 * the file's when Run is given a place for them.
 */
#include "engine/template/syntax_tree.h"

#include <string>
#include <utility>

namespace tarvonel::engine::tpl {

namespace {

class TreeParser {
 public:
  TreeParser(std::vector<Token> tokens, const Failure& fail) : t_(std::move(tokens)), fail_(fail) {}

  std::vector<Node> Run(Comments* endOfFile) {
    Comments end;
    auto nodes = Statements(nullptr, end);
    if (endOfFile) *endOfFile = std::move(end);
    return nodes;
  }

 private:
  const Token& Peek() const { return t_[i_]; }
  const Token& Next() { return t_[i_++]; }

  // The statements up to the block's "}" (or the end of the file), with the
  // comments before each; those before the "}" and on its line go to `end`.
  std::vector<Node> Statements(const Token* opener, Comments& end) {
    std::vector<Node> out;
    std::vector<std::string> before;
    while (true) {
      // Blank lines and whole-line comments gather in `before`. This also eats the Newline left by
      // the previous statement or by an inner "}".
      while (Peek().kind == Tok::Newline || Peek().kind == Tok::Comment)
        if (Next().kind == Tok::Comment) before.push_back(t_[i_ - 1].text);
      const Token& t = Peek();
      // Comments with no statement after them belong to the end of the block, or of the file.
      if (t.kind == Tok::End || t.kind == Tok::RBrace) end.before = std::move(before);
      if (t.kind == Tok::End) {
        if (opener)
          fail_.At(t.pos, "esperado: \"}\" a fechar o bloco aberto na linha " +
                              std::to_string(opener->pos.line));
        return out;
      }
      if (t.kind == Tok::RBrace) {
        if (!opener) fail_.At(t.pos, "esperado: uma instrução, encontrado \"}\" sem bloco aberto");
        Next();
        // Only a comment may follow "}" on its line. The Newline itself is left for the enclosing
        // loop.
        if (Peek().kind == Tok::Comment) end.after = Next().text;
        const Token& after = Peek();
        if (after.kind != Tok::Newline) fail_.Expected(after, "o fim da linha depois de \"}\"");
        return out;
      }
      if (t.kind != Tok::Word) fail_.Expected(t, "o nome de uma instrução");
      out.push_back(Statement());
      out.back().comments.before = std::move(before);
      before.clear();
    }
  }

  // Every token up to the line end becomes an argument, whatever its kind: words, numbers, texts,
  // operators, parameters and Expr. endPos is where the line stops, at its Newline or End, or at
  // the "{" or "}".
  Node Statement() {
    Node n;
    n.head = Next();
    while (true) {
      const Token& t = Peek();
      if (t.kind == Tok::Comment) {
        n.comments.after = Next().text;
        continue;
      }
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
        if (Peek().kind == Tok::Comment) n.comments.after = Next().text;
        // "{" must end its line, apart from a comment, so a block's statements always start on a
        // new line.
        if (Peek().kind != Tok::Newline) fail_.Expected(Peek(), "o fim da linha depois de \"{\"");
        n.hasBlock = true;
        n.children = Statements(&open, n.endComments);
        return n;
      }
      n.args.push_back(Next());
    }
  }

  std::vector<Token> t_;
  size_t i_ = 0;
  const Failure& fail_;
};

}  // namespace

std::vector<Node> ParseStatements(std::vector<Token> tokens, const Failure& fail, Comments* endOfFile) {
  return TreeParser(std::move(tokens), fail).Run(endOfFile);
}

}  // namespace tarvonel::engine::tpl
