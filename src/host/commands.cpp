/*
 * Keeps the table of subcommands, with their Portuguese and English summaries and the functions
 * that run them; FindCommand looks a command up by exact name. TakeGlobalOptions strips the
 * options shared by all commands from anywhere before a "--" separator and checks the --ui choice
 * before any command runs. The remaining arguments go to the command in their order. ExitCodesHelp
 * gives the exit-status text in the user's language.
 */
#include "host/commands.h"

#include "host/command_line.h"
#include "host/language.h"
#include "host/ui_choice.h"

namespace tarvonel::host {

const std::vector<Command>& Commands() {
  // Built once, on the first call, and shared by every caller; FindCommand scans it in order, so
  // the first row with a matching name wins.
  static const std::vector<Command> kCommands = {
      {"label", "imprime a etiqueta de um cliente, como a operação 2001 do ERP",
       "print the label of a customer, as the ERP's operation 2001 does", Label},
      {"labels", "imprime as etiquetas de muitos clientes num só trabalho, em folhas de etiquetas",
       "print the labels of many customers in one job, on label sheets", Labels},
      {"report", "corre um mapa para um destino", "run a report template to a destination", Report},
      {"prompt", "abre um mapa na janela de pedidos e corre-o a partir dela",
       "open a report template in the prompt window and run it from there", Prompt},
      {"params", "lista os parâmetros de um mapa", "list the parameters of a report template", Params},
      {"template", "escreve um mapa na forma canónica", "write a report template in the canonical layout", Template},
      {"company", "cria, lista, mostra ou testa as empresas", "create, list, show or test companies", Company},
      {"desktop", "uma janela no lugar da vista de vendas do ERP (precisa de um ecrã)",
       "a window standing in for the ERP's sales view (needs a display)", Desktop},
      {"design", "desenha um mapa ou uma folha de etiquetas (precisa de um ecrã)",
       "lay out a report template or a label sheet (needs a display)", Design},
  };
  return kCommands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

Args TakeGlobalOptions(const Args& args, GlobalOptions& global) {
  Args rest;
  bool afterSeparator = false;
  bool takeUi = false;  // the value of --ui comes next
  for (const std::string& a : args) {
    // The "--" itself is kept in the result, and later arguments are no longer taken as global
    // options, so a "--json" after it reaches the command.
    if (!afterSeparator && a == "--") afterSeparator = true;
    if (!afterSeparator && (a == "--verbose" || a == "--json" || a == "--quiet")) {
      (a == "--verbose" ? global.verbose : a == "--json" ? global.json : global.quiet) = true;
      continue;
    }
    // "--ui=qt" sets the value directly; a bare "--ui" takes the next argument, as in "--ui
    // console".
    if (!afterSeparator && a.rfind("--ui=", 0) == 0) {
      global.ui = a.substr(5);
      continue;
    }
    if (!afterSeparator && a == "--ui") {
      takeUi = true;
      continue;
    }
    // The argument after a bare --ui is taken as its value, whatever it looks like.
    if (takeUi) {
      global.ui = a;
      takeUi = false;
      continue;
    }
    rest.push_back(a);
  }
  // A trailing --ui with nothing after it is a usage error.
  if (takeUi) throw UsageError("--ui takes auto, qt or console");
  ChooseUi(global.ui);  // an unknown choice is refused before anything runs
  return rest;
}

std::string ExitCodesHelp() {
  // Tr picks the Portuguese or the English text; both list the same statuses in the same order.
  return Tr(
      "\nestado de saída:\n"
      "  0  feito: cada resultado numa linha da saída padrão\n"
      "  1  outra falha\n"
      "  2  linha de comandos errada\n"
      "  3  não encontrado: empresa, mapa, cliente, documento ou impressora; ou nada para imprimir\n"
      "  4  base de dados inacessível, ou que recusou ou não acabou a tempo uma consulta\n"
      "  5  saída falhada: PDF, livro Excel, impressão ou correio\n"
      "  6  cancelado pelo utilizador\n"
      "  7  mapa mal escrito (a linha e a coluna do erro no erro padrão)\n"
      "As falhas são escritas no erro padrão; nada é escrito na saída padrão.\n",
      "\nexit status:\n"
      "  0  done: each result on one line of standard output\n"
      "  1  another failure\n"
      "  2  wrong command line\n"
      "  3  not found: company, template, customer, document or printer; or nothing to print\n"
      "  4  database unreachable, or a query refused or out of time\n"
      "  5  output failed: PDF, workbook, print job or mail\n"
      "  6  cancelled by the user\n"
      "  7  template not well formed (the line and column of the fault on standard error)\n"
      "Failures are written on standard error; nothing is written on standard output.\n");
}

}  // namespace tarvonel::host
