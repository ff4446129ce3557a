#include "engine/template/syntax_tree.h"

#include <string>
#include <utility>

namespace tarvonel::engine::tpl {

namespace {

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

}  // namespace

std::vector<Node> ParseStatements(std::vector<Token> tokens, const Failure& fail) {
  return TreeParser(std::move(tokens), fail).Run();
}

}  // namespace tarvonel::engine::tpl
