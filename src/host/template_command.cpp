// tarvonel template format: a template written back in the canonical layout
// (engine/template/template_writer.h), on standard output or over its file.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/error.h"
#include "core/file_replacement.h"
#include "engine/template/template_loader.h"
#include "engine/template/template_writer.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/json_output.h"
#include "host/language.h"

namespace tarvonel::host {

namespace {

// ExitCodesHelp follows the command's own text, so the exit codes are listed under its help.
std::string TemplateUsage() {
  return Tr(
             "uso: tarvonel template format FICHEIRO [--write]\n"
             "\n"
             "Escreve o mapa FICHEIRO na forma canónica na saída padrão: as instruções numa\n"
             "ordem fixa, uma por linha, os blocos recuados de dois espaços, os comentários\n"
             "com a instrução que precedem; os valores e as expressões ficam como estão.\n"
             "Com --write substitui o ficheiro inteiro, só quando muda, e escreve o seu\n"
             "caminho na saída padrão (nada quando já estava na forma canónica).\n"
             "Um mapa que não se lê é dado no erro padrão e nada é escrito.\n",
             "usage: tarvonel template format FILE [--write]\n"
             "\n"
             "Writes the template FILE in the canonical layout on standard output: statements\n"
             "in a fixed order, one a line, blocks indented by two blanks, comments with the\n"
             "statement they stand before; values and expressions are kept as they are.\n"
             "With --write it replaces the file whole, only when it changes, and writes its\n"
             "path on standard output (nothing when it was canonical already).\n"
             "A template that does not load is reported on standard error and nothing is written.\n") +
         ExitCodesHelp();
}

// Reads raw bytes so the comparison with the canonical text sees line ends exactly as they are. A
// file that cannot be opened reads as empty.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Outcome Template(const Args& args, const GlobalOptions& global) {
  const CommandLine cl(args, {}, {"help", "write"});
  // Help is answered before the action is checked, so "tarvonel template --help" works without
  // naming format.
  if (cl.Has("help")) {
    std::cout << TemplateUsage();
    return Outcome::kOk;
  }
  const auto& pos = cl.Positional();
  // The first positional is the action and only format is known; an empty command line reports an
  // empty action name.
  if (pos.empty() || pos[0] != "format")
    throw UsageError(Tr("ação desconhecida '" + (pos.empty() ? std::string() : pos[0]) + "' (format)",
                        "unknown action '" + (pos.empty() ? std::string() : pos[0]) + "' (format)"));
  // format needs exactly one file after it: "template format a b" is refused, and so is "template
  // format".
  if (pos.size() != 2) throw UsageError(Tr("ver 'tarvonel template --help'", "see 'tarvonel template --help'"));
  const std::string& path = pos[1];

  engine::Template model;
  try {
    model = engine::LoadTemplate(path);
  } catch (const Error& e) {
    // As the other commands report a template that does not open: a
    // malformed one apart from a missing one.
    throw HostFailure(e.Number() == engine::err::kInvalidTemplate ? Outcome::kTemplate : Outcome::kNotFound, Tr("não foi possível abrir o mapa ", "cannot open the template ") + path +
                                              (English() ? "\n" : ": ") + e.Description());
  }
  const std::string text = engine::WriteTemplate(model);
  // Without --write the canonical text goes to standard output even when it equals the file.
  if (!cl.Has("write")) {
    std::cout << text << std::flush;
    return Outcome::kOk;
  }
  // The whole file is compared with the new text, so --write leaves a file that is already
  // canonical untouched and reports changed as false.
  const bool changed = ReadWhole(path) != text;
  if (changed) {
    try {
      // Only ReplaceError becomes an output failure; any other exception passes through unchanged.
      system::ReplaceFile(path, text);
    } catch (const system::ReplaceError& e) {
      throw HostFailure(Outcome::kOutput, Tr("não foi possível escrever o mapa ", "cannot write the template ") +
                                              path + ": " + e.what());
    }
  }
  // With --json one object is printed whether or not anything changed. Without it, only a changed
  // path is printed, so no output means the file was already canonical.
  if (global.json)
    std::cout << JsonObject().Add("output", "template").Add("path", path).Add("changed", changed).Text() << "\n";
  else if (changed)
    std::cout << path << "\n";
  return Outcome::kOk;
}

}  // namespace tarvonel::host
