// Loading a template: its text as tokens (lexer.h), the tokens as a tree of
// statements (syntax_tree.h), the tree as the model (builder.h).
#include "engine/template/template_loader.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "engine/template/builder.h"
#include "engine/template/lexer.h"
#include "engine/template/syntax_tree.h"

namespace tarvonel::engine {

// The message follows the engine's Portuguese wording: position {3, 7} in f.tpl gives "Modelo
// inválido f.tpl, linha 3, coluna 7: " followed by the message. The header declares it
// [[noreturn]], so Raise must not return.
void RaiseTemplateError(const std::string& file, SourcePos pos, const std::string& message) {
  Raise(err::kInvalidTemplate,
        "Modelo inválido " + file + ", linha " + std::to_string(pos.line) + ", coluna " +
            std::to_string(pos.column) + ": " + message,
        "Tarvonel.Report");
}

// A case-insensitive linear scan; among duplicate names the first one wins. The pointer points
// into `parameters`.
const ParameterDef* Template::FindParameter(const std::string& name) const {
  for (const auto& p : parameters)
    if (text::EqualsIgnoreCase(p.name, name)) return &p;
  return nullptr;
}

// Kind and group must both match; areas outside any group have a negative group.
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

// Sizes are in twips: Letter's 12240 x 15840 is 8.5 x 11 inches at 1440 twips per inch. An unknown
// code raises.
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
  using namespace tpl;
  const Failure fail(fileName);
  Comments endOfFile;
  std::vector<Node> nodes = ParseStatements(Tokenize(text, fail), fail, &endOfFile);
  if (nodes.empty() || nodes[0].head.text != "tarvonel-template")
    fail.At(nodes.empty() ? SourcePos{1, 1} : nodes[0].head.pos,
            "esperado: \"tarvonel-template 1\" no início do ficheiro");
  {
    Args a(nodes[0], fail);
    const Token& v = a.Take("a versão do formato (1)");
    // Only the number token 1 passes, so a quoted "1" or 1.0 fails.
    if (v.kind != Tok::Number || v.text != "1") fail.Expected(v, "a versão do formato (1)");
    a.End();
  }
  Template t;
  t.fileName = fileName;
  // These are stored under "tarvonel-template" and "}", the keys the writer looks up to put the
  // header and trailing comments back.
  KeepComments(t.comments, "tarvonel-template", nodes[0].comments);
  KeepComments(t.comments, "}", endOfFile);
  // The header is dropped so that the builder sees body statements only.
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
  // A UTF-8 byte order mark is removed so that the first token is the header word.
  if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
  return ParseTemplate(content, path);
}

}  // namespace tarvonel::engine
