// tarvonel report, prompt and params: templates through the report job.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "ui/caller_windows.h"
#include "core/class_registry.h"
#include "core/convert.h"
#include "core/text.h"
#include "host/announce.h"
#include "host/json_output.h"
#include "host/language.h"
#include "host/parameters.h"
#include "host/printable_area.h"
#include "host/run_support.h"
#include "host/template_search.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

namespace {

// The text for the user's language, followed by the exit codes. It goes to standard output and the
// command succeeds.
std::string ReportUsage() {
  return Tr(
      "uso: tarvonel report MAPA [--company CÓDIGO] [--param VALOR]...\n"
      "                     [--to none|screen|printer|pdf|mail|excel|ask] [--output FICHEIRO]\n"
      "                     [--printer NOME] [--copies N] [--mail-to ENDEREÇO] [--mail-cc ENDEREÇO]\n"
      "                     [--subject TEXTO] [--message TEXTO] [--pdf-dir PASTA]\n"
      "\n"
      "Corre um mapa pelo motor de relatórios, ligado à base de dados da empresa (por\n"
      "omissão 01). Cada --param dá o valor do parâmetro seguinte, pela ordem dos textos\n"
      "dos parâmetros ('tarvonel params MAPA' mostra-a); um parâmetro de vários valores\n"
      "leva-os separados por '|'; um parâmetro lógico aceita Verdadeiro/Falso, Sim/Não,\n"
      "True/False ou 1/0.\n"
      "--output dá o ficheiro PDF (.pdf) ou Excel (.xls, ou .xlsx); com --to mail guarda\n"
      "também uma cópia do PDF enviado, que sem --output não fica em lado nenhum.\n"
      "Cada resultado é uma linha da saída padrão: o caminho do PDF ou do livro, o\n"
      "trabalho de impressão (\"fila-número\", ou o PDF da impressora \"Tarvonel PDF\"),\n"
      "ou o destino da mensagem (o ficheiro da caixa de saída quando não foi enviada).\n"
      "--to screen mostra o mapa no visualizador (precisa de um ecrã ou de um terminal);\n"
      "--to ask deixa escolher o destino e o número de vias na janela de destino.\n"
      "MAPA é um caminho, ou um nome procurado na pasta atual, depois na pasta de mapas\n"
      "da empresa (PASTA-COMUM/mapas/CÓDIGO) e na pasta do plug-in (.rpt pode faltar).\n"
      "Com --json cada resultado é um objeto JSON numa linha (ver tarvonel(1)).\n",
      "usage: tarvonel report TEMPLATE [--company CODE] [--param VALUE]...\n"
      "                       [--to none|screen|printer|pdf|mail|excel|ask] [--output FILE]\n"
      "                       [--printer NAME] [--copies N] [--mail-to ADDR] [--mail-cc ADDR]\n"
      "                       [--subject TEXT] [--message TEXT] [--pdf-dir DIR]\n"
      "\n"
      "Runs any template through the report job, logged on to the company's database\n"
      "(default 01). Each --param gives the next parameter value, in the order of the\n"
      "parameters' prompts ('tarvonel params TEMPLATE' shows it); a multi-value\n"
      "parameter takes its values separated by '|'; a Boolean parameter takes\n"
      "Verdadeiro/Falso, Sim/Não, True/False or 1/0.\n"
      "--output names the PDF (.pdf) or Excel file (.xls, or .xlsx); with --to mail it\n"
      "also keeps a copy of the PDF sent, which without --output is kept nowhere.\n"
      "Each result is one line of standard output: the PDF or workbook path, the print\n"
      "job (\"queue-number\", or the PDF of the printer \"Tarvonel PDF\"), or where the\n"
      "message went (the outbox file when it was not sent).\n"
      "--to screen shows the report in the viewer (needs a display or a terminal);\n"
      "--to ask lets the user choose the destination and the copies in the destination\n"
      "window.\n"
      "TEMPLATE is a path, or a name looked for in the current folder, then in the\n"
      "company's template folder (COMMON-FOLDER/mapas/CODE) and in the plug-in's folder\n"
      "(.rpt may be left out).\n"
      "With --json each result is one JSON object a line (see tarvonel(1)).\n") +
         ExitCodesHelp();
}

std::string PromptUsage() {
  return Tr(
      "uso: tarvonel prompt MAPA [--company CÓDIGO] [--value LINHA=VALOR]...\n"
      "                     [--button NOME] [--output FICHEIRO] [--printer NOME]\n"
      "\n"
      "Abre o mapa na janela de pedidos da consola: uma pergunta por parâmetro, com o seu\n"
      "conteúdo inicial, e depois a saída que o botão escolhido começa. Sem terminal são\n"
      "tomadas as respostas de --value (pelo texto da linha, nome do controlo ou número)\n"
      "e --button; uma resposta recusada termina sem produzir nada.\n"
      "MAPA é procurado como em 'tarvonel report'.\n",
      "usage: tarvonel prompt TEMPLATE [--company CODE] [--value ROW=VALUE]...\n"
      "                       [--button NAME] [--output FILE] [--printer NAME]\n"
      "\n"
      "Opens the template in the console prompt window: one question per parameter,\n"
      "showing its initial content, then the output the chosen button starts.\n"
      "Without a terminal the --value answers (by row label, control name or number)\n"
      "and --button are taken; an answer refused ends the run with nothing produced.\n"
      "TEMPLATE is looked for as by 'tarvonel report'.\n") +
         ExitCodesHelp();
}

std::string ParamsUsage() {
  return Tr(
      "uso: tarvonel params MAPA [--company CÓDIGO]\n"
      "\n"
      "Lista os parâmetros do mapa pela ordem em que 'tarvonel report' os recebe: o texto\n"
      "do pedido, o nome, o tipo, se leva vários valores, e os valores por omissão.\n"
      "MAPA é procurado como em 'tarvonel report' (a pasta de mapas da empresa --company).\n"
      "Com --json, um objeto JSON por parâmetro, um por linha.\n",
      "usage: tarvonel params TEMPLATE [--company CODE]\n"
      "\n"
      "Lists the template's parameters in the order 'tarvonel report' takes them: the\n"
      "prompt, the name, the type, whether it takes several values, and the defaults.\n"
      "TEMPLATE is looked for as by 'tarvonel report' (the template folder of --company).\n"
      "With --json, one JSON object per parameter, one a line.\n") +
         ExitCodesHelp();
}

// Maps the --to names to 0 through 5, so "printer" gives 2. "ask" is not listed: Report handles it
// before calling. Any other name raises a usage error that lists the valid ones.
int32_t DestinationCode(const std::string& name) {
  static const std::pair<const char*, int32_t> kCodes[] = {
      {"none", 0}, {"screen", 1}, {"printer", 2}, {"pdf", 3}, {"mail", 4}, {"excel", 5}};
  for (const auto& [n, code] : kCodes)
    if (name == n) return code;
  throw UsageError(Tr("destino desconhecido '" + name + "' (none, screen, printer, pdf, mail, excel)",
                      "unknown destination '" + name + "' (none, screen, printer, pdf, mail, excel)"));
}

// An output name whose extension names another format would mislead
// whoever opens it; a name without an extension is taken as it is.
void CheckOutputName(const std::string& output, int32_t destino) {
  // No --output is allowed here. Report itself requires one for pdf and excel.
  if (output.empty()) return;
  // "out/" has an empty file name, and an existing folder is refused too. Both raise a usage error
  // before anything loads.
  if (fs::path(output).filename().empty() || fs::is_directory(output))
    throw UsageError(Tr("--output tem de nomear um ficheiro: ", "--output must name a file: ") + output);
  // Lowercased, so "Mapa.XLSX" passes for excel. Every destination other than excel, including 0
  // for ask, requires .pdf, so "report.txt" is refused there.
  const std::string ext = text::LCase(fs::path(output).extension().string());
  if (ext.empty()) return;
  const bool excel = destino == destino::kExcel;
  const bool ok = excel ? (ext == ".xls" || ext == ".xlsx") : ext == ".pdf";
  if (!ok)
    throw UsageError(excel ? Tr("o livro Excel é .xls ou .xlsx, não " + ext + ": " + output,
                                "the Excel workbook is .xls or .xlsx, not " + ext + ": " + output)
                           : Tr("o ficheiro é um PDF (.pdf), não " + ext + ": " + output,
                                "the file is a PDF (.pdf), not " + ext + ": " + output));
}

// The path a file destination wrote, when the file is there and new.
bool Written(const std::string& path, fs::file_time_type since) {
  std::error_code ec;
  // The error_code overloads make a missing or unreadable path give false instead of throwing.
  return !path.empty() && fs::is_regular_file(path, ec) && fs::last_write_time(path, ec) >= since;
}

// The screen destination needs somewhere to show the report: Qt windows on a
// display, or the console viewer in a terminal. Without either the viewer
// would show pages nobody sees and remove them at once.
void CheckScreen(UiKind ui, const std::string& what) {
  // The Qt interface has a display. Otherwise the console viewer needs standard input to be a
  // terminal.
  if (ui == UiKind::Qt || ::isatty(STDIN_FILENO) == 1) return;
  throw UsageError(Tr(what + " precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY) ou de um terminal, e não há "
                             "nenhum: o mapa não teria onde ser visto (use --to pdf --output FICHEIRO)",
                      what + " needs a display (DISPLAY or WAYLAND_DISPLAY) or a terminal, and there is "
                             "neither: the report could not be seen (use --to pdf --output FILE)"));
}

// The destination window: the user's choice becomes the job's destination
// and copies. The destination chosen, 0 for none.
int32_t AskDestination(HostPlatform& host, CrystalReportMain& job, int16_t copies) {
  // The job shows the destination window. EscolheDestino returns the choice in destino and vias,
  // with vias starting at the copies asked for.
  job.JanelaParametros(host.ui().MakeDestinationWindow());
  int16_t destino = 0, vias = copies;
  job.EscolheDestino(copies, destino, vias);
  // Zero or less means the user chose nothing. The caller then reports that nothing was produced,
  // and the job is left as it was.
  if (destino <= 0) return 0;
  job.in_Destino(destino);
  job.NumeroDeVias(vias);
  return destino;
}

}  // namespace

Outcome Report(const Args& args, const GlobalOptions& global) {
  // The first list holds options that take a value, the second holds plain flags.
  const CommandLine cl(args,
                       {"company", "param", "to", "output", "printer", "copies", "mail-to", "mail-cc", "subject",
                        "message", "pdf-dir"},
                       {"help"});
  if (cl.Has("help")) {
    std::cout << ReportUsage();
    return Outcome::kOk;
  }
  // pdf is the default destination. With ask, destino stays 0 until the window returns a choice.
  const bool ask = cl.Get("to", "pdf") == "ask";
  int32_t destino = ask ? 0 : DestinationCode(cl.Get("to", "pdf"));
  const std::string output = cl.Get("output", "");
  CheckOutputName(output, destino);
  // Mail does not need --output. Without it, the PDF sent is kept nowhere.
  if ((destino == destino::kPDF || destino == destino::kExcel) && output.empty())
    throw UsageError(Tr("--output dá o ficheiro para pdf e excel", "--output names the file for pdf and excel"));
  // Trimmed, so an address of spaces counts as none.
  if (destino == destino::kEmail && text::Trim(cl.Get("mail-to", "")).empty())
    throw UsageError(Tr("--to mail precisa de --mail-to", "--to mail needs --mail-to"));
  // The interface is predicted from the global options, because the host is not built yet. With
  // ask, the screen is checked at 814 against the real interface.
  if (destino == destino::kEcran) CheckScreen(ChooseUi(global.ui), "--to screen");
  const std::string templateName = TemplateArgument(cl, "report");
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);

  // Every argument check above comes before the host is built.
  HostPlatform host(OptionsFrom(cl, PluginFolder(), global));
  Platform& platform = host.platform();
  const std::string templatePath = FindTemplate(templateName, TemplateFoldersOf(host, company));
  CheckPrinter(host, cl.Get("printer", ""));
  // The --param values are checked against the template's parameters before any database work. A
  // wrong count or an unreadable Boolean, date or number raises a usage error naming the
  // parameter.
  const std::vector<std::string> values = ValuesForTemplate(ReadParameters(platform, templatePath),
                                                            cl.GetAll("param"), templatePath, *platform.regional);
  const CompanySettings settings = ReadCompany(platform, company);
  // An unreachable database is one clear line, before the engine's own.
  OpenCompany(platform, settings, company)->Fechar();

  // The command-line values fill the job. With ask, the window's choice later replaces the
  // destination and the copies.
  auto job = NewJob(platform, settings, templatePath);
  job->in_Destino(destino);
  job->in_NomeDaImpressora(cl.Get("printer", ""));
  // Passes whether --printer was given at all. Its value, taken above, is empty without it.
  job->PodeMudarImpressora(cl.Has("printer"));
  job->NumeroDeVias(ParseCopies(cl));
  // Without --output the mail's attachment is a temporary file of the runtime's.
  if (!output.empty()) job->FicheiroPDF(fs::absolute(output).string());
  job->emailTo(cl.Get("mail-to", ""));
  job->emailCC(cl.Get("mail-cc", ""));
  job->emailSubject(cl.Get("subject", ""));
  job->emailMessage(cl.Get("message", ""));

  if (ask) {
    // Copies are parsed again as the window's starting value.
    destino = AskDestination(host, *job, ParseCopies(cl));
    if (destino <= 0) return NothingProduced(host);
    // A message needs someone to go to: asked now, as the command line would.
    if (destino == destino::kEmail && text::Trim(job->emailTo()).empty()) {
      const std::optional<std::string> to = host.ui().AskRecipient();
      if (!to) return NothingProduced(host);
      job->emailTo(*to);
    }
    if (destino == destino::kEcran) CheckScreen(host.ui().Kind(), Tr("o ecrã", "the screen"));
  }

  // Filled from index 1: values[0] goes into element 1, and element 0 is left unset.
  Array parametros(0, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) parametros[static_cast<int32_t>(i + 1)] = Variant(values[i]);
  bool mostraMenu = false;
  // The jobs before this count belong to earlier work. Only later ones are announced and checked
  // against the printable area.
  const size_t firstJob = host.printers().Jobs().size();
  // One second back, so that a file system keeping whole seconds still stamps the new file at or
  // after started.
  const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  // A true result is treated as failure. For mail, the kept message is told. The outcome comes
  // from a problem box when one was shown, and is kFailure otherwise.
  if (job->ExecutaMapa(parametros, mostraMenu)) {
    host.Progress().Clear();
    if (destino == destino::kEmail) TellMailKept(host);
    if (host.ShownProblem()) return KindOfProblem(host.LastProblemBox());
    return Outcome::kFailure;
  }
  // Cleared before any result line is written.
  host.Progress().Clear();

  switch (destino) {
    case destino::kImpressora:
      // With no new job, nothing is warned. The printable-area warning follows only jobs that
      // exist.
      if (AnnounceJobs(host, firstJob) == 0) return NothingProduced(host);
      WarnOutsidePrintableArea(host, templatePath, firstJob);
      break;
    case destino::kPDF:
    case destino::kExcel: {
      // Chosen in the destination window without --output: the file the user named.
      const std::string file = output.empty() ? job->FicheiroPDF() : fs::absolute(output).string();
      // Requires a regular file modified since started, so a file left by an earlier run is not
      // announced.
      if (!Written(file, started)) return NothingProduced(host);
      AnnounceFile(host, destino == destino::kExcel ? "workbook" : "pdf", file);
      break;
    }
    case destino::kEmail:
      // False means the message was not sent: the user is told where it was kept.
      if (!AnnounceMail(host)) {
        TellMailKept(host);
        return NothingProduced(host);
      }
      break;
    // Any other destination has nothing to announce.
    default:
      break;
  }
  return Outcome::kOk;
}

// ---------------------------------------------------------------- prompt

Outcome Prompt(const Args& args, const GlobalOptions& global) {
  // There is no --to: the button pressed in the window chooses the output.
  const CommandLine cl(args, {"company", "value", "button", "output", "printer", "pdf-dir"}, {"help"});
  if (cl.Has("help")) {
    std::cout << PromptUsage();
    return Outcome::kOk;
  }
  const std::string output = cl.Get("output", "");
  // Checked as a PDF, the only file this command announces.
  CheckOutputName(output, destino::kPDF);
  // Checked only when --button names botao_ecran, in any letter case.
  if (text::EqualsIgnoreCase(cl.Get("button", ""), "botao_ecran")) CheckScreen(ChooseUi(global.ui), "--button botao_ecran");
  const std::string templateName = TemplateArgument(cl, "prompt");
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);

  HostPlatform host(OptionsFrom(cl, PluginFolder(), global));
  Platform& platform = host.platform();
  const std::string templatePath = FindTemplate(templateName, TemplateFoldersOf(host, company));
  CheckPrinter(host, cl.Get("printer", ""));
  // A template that is not well formed is told as such, before the window.
  ReadParameters(platform, templatePath);
  const CompanySettings settings = ReadCompany(platform, company);
  auto job = NewJob(platform, settings, templatePath);
  if (!output.empty()) job->FicheiroPDF(fs::absolute(output).string());
  job->in_NomeDaImpressora(cl.Get("printer", ""));
  job->PodeMudarImpressora(cl.Has("printer"));
  // Unlike Report, the job is handed an open database, which the window's buttons use.
  job->in_bd(OpenCompany(platform, settings, company));

  // The window's buttons start the outputs with the values the user entered;
  // which one ran tells what to look for afterwards.
  int32_t pressed = 0;
  // pressed keeps the code each button passes, so the last button run decides. It stays 0 when the
  // window closes without one.
  ui::ButtonHandlers buttons = PromptButtons(platform, job, [&pressed](int32_t code) { pressed = code; });
  auto window = host.ui().MakePromptWindow(std::move(buttons), platform.clock, PickListQuery(job, platform));
  job->JanelaParametros(window);
  const size_t firstJob = host.printers().Jobs().size();
  const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  // The window is then run until the user closes it. The outputs happen inside that loop.
  job->AbrirMapa();
  host.ui().RunUntilClosed(*window);

  // A failure told in a box is the run's outcome, whatever an earlier run
  // left in the output's place.
  if (pressed == destino::kPDF && host.ShownProblem()) return KindOfProblem(host.LastProblemBox());
  switch (pressed) {
    case destino::kImpressora:
      if (AnnounceJobs(host, firstJob) == 0) return NothingProduced(host);
      WarnOutsidePrintableArea(host, templatePath, firstJob);
      return Outcome::kOk;
    case destino::kPDF:
      // Read back from the job, which holds the absolute --output when given.
      if (!Written(job->FicheiroPDF(), started)) return NothingProduced(host);
      AnnounceFile(host, "pdf", job->FicheiroPDF());
      return Outcome::kOk;
    case destino::kEcran:
      // The screen produces no file: success unless a problem box was shown.
      return host.ShownProblem() ? KindOfProblem(host.LastProblemBox()) : Outcome::kOk;
    default:
      // This includes 0, when no button ran.
      return NothingProduced(host);
  }
}

// ---------------------------------------------------------------- params

Outcome Params(const Args& args, const GlobalOptions& global) {
  // Only --company is accepted, besides --help.
  const CommandLine cl(args, {"company"}, {"help"});
  if (cl.Has("help")) {
    std::cout << ParamsUsage();
    return Outcome::kOk;
  }
  const std::string templateName = TemplateArgument(cl, "params");
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);
  // Built from just the plug-in folder and verbosity, unlike report's OptionsFrom.
  HostOptions options;
  options.pluginFolder = PluginFolder();
  options.verbose = global.verbose;
  HostPlatform host(options);
  const std::string templatePath = FindTemplate(templateName, TemplateFoldersOf(host, company));
  const std::vector<ParameterInfo> parameters = ReadParameters(host.platform(), templatePath);
  if (!global.json) {
    std::cout << DescribeParameters(parameters);
    return Outcome::kOk;
  }
  // position counts from 1, in the order report takes --param values: the second object here
  // receives the second --param.
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ParameterInfo& p = parameters[i];
    std::cout << JsonObject()
                     .Add("position", i + 1)
                     .Add("prompt", p.prompt)
                     .Add("name", p.name)
                     .Add("type", TypeKey(p.valueType))
                     .Add("multiple", p.multiple)
                     .Add("defaults", p.defaults)
                     .Text()
              << "\n";
  }
  return Outcome::kOk;
}

}  // namespace tarvonel::host
