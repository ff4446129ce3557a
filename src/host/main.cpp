// tarvonel: the reference host. It loads the plug-in library, raises its
// events as the ERP does, and runs report templates from the command line.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backends/profile/file_profile_strings.h"
#include "core/convert.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/text.h"
#include "host/command_line.h"
#include "host/company.h"
#include "host/host_platform.h"
#include "backends/console/caller_windows.h"
#include "host/plugin_library.h"
#include "platform/profile_strings.h"
#include "report/crystal_report_main.h"

namespace fs = std::filesystem;

namespace tarvonel::host {
namespace {

constexpr char kUsage[] =
    "usage: tarvonel <command> [options]\n"
    "\n"
    "commands:\n"
    "  label     print the label of a customer, as the ERP's operation 2001 does\n"
    "  report    run a report template to a destination\n"
    "  prompt    open a report template in the prompt window and run it from there\n"
    "  company   create or show a company's settings file\n"
    "\n"
    "'tarvonel <command> --help' describes each command; 'tarvonel --version' tells the version.\n";

constexpr char kLabelUsage[] =
    "usage: tarvonel label [--company CODE] (--customer CODE | --document DOC)\n"
    "                      [--printer NAME] [--copies N] [--pdf-dir DIR] [--user NAME]\n"
    "\n"
    "Connects to the company (default 01) as the ERP's start does, then raises the\n"
    "sales-document operation 2001 for the customer given, or for the customer of the\n"
    "sales document DOC. The printer dialog preselects the printer remembered for the\n"
    "company, or --printer; on the built-in printer \"Tarvonel PDF\" the label is\n"
    "written as a PDF file into --pdf-dir (default $TARVONEL_PDF_PRINTER_DIR or ~/PDF),\n"
    "whose path is printed. An unknown customer is refused: nothing is printed.\n";

constexpr char kReportUsage[] =
    "usage: tarvonel report TEMPLATE [--company CODE] [--param VALUE]...\n"
    "                       [--to none|screen|printer|pdf|mail|excel] [--output FILE]\n"
    "                       [--printer NAME] [--copies N] [--mail-to ADDR] [--mail-cc ADDR]\n"
    "                       [--subject TEXT] [--message TEXT] [--pdf-dir DIR]\n"
    "\n"
    "Runs any template through the report job, logged on to the company's database\n"
    "(default 01). Each --param gives the next parameter value, in the order of the\n"
    "parameters' prompts; a multi-value parameter takes its values separated by '|'.\n"
    "--output names the PDF or Excel file (.xls, or .xlsx when it ends so).\n";

constexpr char kPromptUsage[] =
    "usage: tarvonel prompt TEMPLATE [--company CODE] [--value ROW=VALUE]...\n"
    "                       [--button NAME] [--output FILE] [--printer NAME]\n"
    "\n"
    "Opens the template in the console prompt window: one question per parameter,\n"
    "showing its initial content, then the output the chosen button starts.\n"
    "Without a terminal the --value answers (by row label, control name or number)\n"
    "and --button are taken.\n";

constexpr char kCompanyUsage[] =
    "usage: tarvonel company show CODE\n"
    "       tarvonel company create CODE --server SERVER [--database NAME]\n"
    "                               [--user USER] [--password-stdin]\n"
    "\n"
    "show: where the company's settings file is and its connection values (never the\n"
    "password). create: writes the settings file into \"obrane\" under the data-access\n"
    "component's common folder, readable by its owner only. SERVER is a SQL Server\n"
    "instance, or the path of a SQLite database file. The password is read from\n"
    "standard input (one line), never from the command line.\n";

int Fail(const std::string& message) {
  std::cerr << "tarvonel: " << message << "\n";
  return 1;
}

int16_t ParseCopies(const CommandLine& cl) {
  const auto text = cl.Get("copies");
  if (!text) return 1;
  try {
    const int n = std::stoi(*text);
    if (n < 1 || n > 999) throw std::out_of_range("copies");
    return static_cast<int16_t>(n);
  } catch (const std::exception&) {
    throw UsageError("--copies takes a number from 1 to 999");
  }
}

HostOptions OptionsFrom(const CommandLine& cl, const std::string& pluginFolder) {
  HostOptions o;
  o.pluginFolder = pluginFolder;
  o.pdfFolder = cl.Get("pdf-dir", "");
  o.answers.printer = cl.Get("printer", "");
  if (cl.Has("copies")) o.answers.copies = ParseCopies(cl);
  o.answers.savePath = cl.Get("output", "");
  o.answers.button = cl.Get("button", "");
  for (const std::string& v : cl.GetAll("value")) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos) throw UsageError("--value takes ROW=VALUE");
    o.answers.values.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  }
  return o;
}

std::set<fs::path> PdfFiles(const std::string& folder) {
  std::set<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".pdf") files.insert(e.path());
  return files;
}

// ---------------------------------------------------------------- label

int Label(const std::vector<std::string>& args) {
  const CommandLine cl(args, {"company", "customer", "document", "printer", "copies", "pdf-dir", "user"},
                       {"help"});
  if (cl.Has("help")) {
    std::cout << kLabelUsage;
    return 0;
  }
  if (!cl.Positional().empty()) throw UsageError("unexpected argument '" + cl.Positional()[0] + "'");
  if (cl.Has("customer") == cl.Has("document"))
    throw UsageError("give either --customer or --document (see 'tarvonel label --help')");
  const std::string company = cl.Get("company", "01");

  PluginLibrary library(DefaultLibraryPath());
  HostPlatform host(OptionsFrom(cl, library.Folder()));
  Platform& platform = host.platform();

  // The plug-in prints the template beside itself; say so plainly when it is missing.
  const fs::path labelTemplate = fs::path(library.Folder()) / "Crpt_Etiq.rpt";
  if (!fs::is_regular_file(labelTemplate))
    throw UsageError("the label template is missing: " + labelTemplate.string());

  // The customer must exist: a label with empty fields helps nobody.
  const CompanySettings settings = ReadCompany(platform, company);
  std::string customer;
  {
    const auto ligacao = OpenCompany(platform, settings, company);
    if (const auto doc = cl.Get("document")) {
      const auto found = QueryOne(
          *ligacao, "SELECT Cliente FROM Vendas WHERE Documento = " + SqlLiteral(*doc), platform);
      if (!found) throw UsageError("unknown sales document '" + *doc + "' in company " + company);
      customer = *found;
    } else {
      customer = *cl.Get("customer");
    }
    if (!QueryOne(*ligacao, "SELECT Nome FROM Clientes WHERE Cliente = " + SqlLiteral(customer),
                  platform))
      throw UsageError("unknown customer '" + customer + "' in company " + company);
    ligacao->Fechar();
  }

  const std::string pdfFolder = host.printers().PdfFolder();
  const auto before = PdfFiles(pdfFolder);

  tarvonel_solucao* solucao = library.create(&platform);
  if (solucao == nullptr) return Fail("the plug-in could not be created");
  Variant pai(int32_t{0});  // a console host has no main window
  const std::string user = cl.Get("user", "");
  // The ERP enters, then validates the company the user works in; a plug-in
  // that answers false is deactivated.
  const bool entered = library.onAppEntrar(solucao, &pai, company.c_str(), user.c_str()) != 0 &&
                       library.connectionValidate(solucao, company.c_str(), user.c_str()) != 0;
  if (entered) {
    auto cab = std::make_shared<PropertyBag>();
    cab->Set("Terceiro", Variant(customer));
    auto api = std::make_shared<PropertyBag>();
    api->Set("Cab", Variant(cab));
    Variant oApi(api), vEmpresa(company), vUtilizador(user), vOperacao(int32_t{2001});
    library.onVistaVendasOperacao(solucao, &oApi, &vEmpresa, &vUtilizador, &vOperacao);
  }
  library.onAppSair(solucao);
  library.destroy(solucao);

  if (!entered) return Fail("the plug-in could not connect to company " + company);
  for (const fs::path& p : PdfFiles(pdfFolder))
    if (!before.count(p)) std::cout << p.string() << "\n";
  return host.ShownProblem() ? 1 : 0;
}

// ---------------------------------------------------------------- report

int32_t DestinationCode(const std::string& name) {
  static const std::pair<const char*, int32_t> kCodes[] = {
      {"none", 0}, {"screen", 1}, {"printer", 2}, {"pdf", 3}, {"mail", 4}, {"excel", 5}};
  for (const auto& [n, code] : kCodes)
    if (name == n) return code;
  throw UsageError("unknown destination '" + name + "' (none, screen, printer, pdf, mail, excel)");
}

std::shared_ptr<CrystalReportMain> NewJob(Platform& platform, const CompanySettings& s,
                                          const std::string& templatePath) {
  auto job = std::make_shared<CrystalReportMain>(platform);
  job->in_Servidor(s.servidor);
  job->In_NomeBaseDados(s.baseDados);
  job->in_UserId(s.utilizador);
  job->in_Password(s.password);
  job->in_Mapa(fs::absolute(templatePath).string());
  return job;
}

int Report(const std::vector<std::string>& args) {
  const CommandLine cl(args,
                       {"company", "param", "to", "output", "printer", "copies", "mail-to",
                        "mail-cc", "subject", "message", "pdf-dir"},
                       {"help"});
  if (cl.Has("help")) {
    std::cout << kReportUsage;
    return 0;
  }
  if (cl.Positional().size() != 1) throw UsageError("give one template (see 'tarvonel report --help')");
  const std::string templatePath = cl.Positional()[0];
  if (!fs::is_regular_file(templatePath)) throw UsageError("template not found: " + templatePath);
  const int32_t destino = DestinationCode(cl.Get("to", "pdf"));
  const std::string output = cl.Get("output", "");
  if ((destino == 3 || destino == 4 || destino == 5) && output.empty())
    throw UsageError("--output names the file for pdf, mail and excel");

  HostPlatform host(OptionsFrom(cl, fs::path(DefaultLibraryPath()).parent_path().string()));
  Platform& platform = host.platform();
  const std::string company = cl.Get("company", "01");
  const CompanySettings settings = ReadCompany(platform, company);

  auto job = NewJob(platform, settings, templatePath);
  job->in_Destino(destino);
  job->in_NomeDaImpressora(cl.Get("printer", ""));
  job->NumeroDeVias(ParseCopies(cl));
  if (!output.empty()) job->FicheiroPDF(fs::absolute(output).string());
  job->emailTo(cl.Get("mail-to", ""));
  job->emailCC(cl.Get("mail-cc", ""));
  job->emailSubject(cl.Get("subject", ""));
  job->emailMessage(cl.Get("message", ""));

  const std::vector<std::string> values = cl.GetAll("param");
  Array parametros(0, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) parametros[static_cast<int32_t>(i + 1)] = Variant(values[i]);
  bool mostraMenu = false;
  const bool failed = job->ExecutaMapa(parametros, mostraMenu);
  if (failed || host.ShownProblem()) return 1;
  if (!output.empty() && destino != 4) std::cout << fs::absolute(output).string() << "\n";
  return 0;
}

// ---------------------------------------------------------------- prompt

// Opens the template into the console prompt window; its buttons start the
// outputs with the values the user entered. True when the job failed.
bool RunPromptWindow(HostPlatform& host, const std::shared_ptr<CrystalReportMain>& job) {
  std::map<std::string, console::ConsoleWindow::Handler> buttons;
  buttons["botao_ecran"] = [job](console::ConsoleWindow&) { job->VisualizarEcran(); };
  buttons["Botao_Impressora"] = [job](console::ConsoleWindow&) {
    bool menu = true, pedidos = true;
    job->VisualizarImpressora(menu, pedidos);
  };
  buttons["Botao_pdf"] = [job](console::ConsoleWindow&) { job->VisualizarPDF(); };
  auto window = console::MakePromptWindow(host.console(), std::move(buttons), host.platform().clock);
  job->JanelaParametros(window);
  return job->AbrirMapa();
}

int Prompt(const std::vector<std::string>& args) {
  const CommandLine cl(args, {"company", "value", "button", "output", "printer", "pdf-dir"}, {"help"});
  if (cl.Has("help")) {
    std::cout << kPromptUsage;
    return 0;
  }
  if (cl.Positional().size() != 1) throw UsageError("give one template (see 'tarvonel prompt --help')");
  const std::string templatePath = cl.Positional()[0];
  if (!fs::is_regular_file(templatePath)) throw UsageError("template not found: " + templatePath);

  HostPlatform host(OptionsFrom(cl, fs::path(DefaultLibraryPath()).parent_path().string()));
  Platform& platform = host.platform();
  const std::string company = cl.Get("company", "01");
  const CompanySettings settings = ReadCompany(platform, company);
  auto job = NewJob(platform, settings, templatePath);
  const std::string output = cl.Get("output", "");
  if (!output.empty()) job->FicheiroPDF(fs::absolute(output).string());
  job->in_NomeDaImpressora(cl.Get("printer", ""));
  job->in_bd(OpenCompany(platform, settings, company));
  return RunPromptWindow(host, job) || host.ShownProblem() ? 1 : 0;
}

// ---------------------------------------------------------------- company

int Company(const std::vector<std::string>& args) {
  const CommandLine cl(args, {"server", "database", "user"}, {"help", "password-stdin"});
  if (cl.Has("help")) {
    std::cout << kCompanyUsage;
    return 0;
  }
  if (cl.Positional().size() != 2) throw UsageError("see 'tarvonel company --help'");
  const std::string action = cl.Positional()[0], company = cl.Positional()[1];
  if (company.empty() || company.find_first_of("/\\") != std::string::npos || company[0] == '.')
    throw UsageError("invalid company code '" + company + "'");

  HostOptions options;
  options.pluginFolder = fs::path(DefaultLibraryPath()).parent_path().string();
  HostPlatform host(options);
  Platform& platform = host.platform();

  if (action == "show") {
    const CompanySettings s = ReadCompany(platform, company);
    std::cout << "settings file: " << s.path << "\n"
              << "Servidor: " << s.servidor << "\n"
              << "Empresa: " << s.baseDados << "\n"
              << "User: " << s.utilizador << "\n"
              << "Password: " << (s.password.empty() ? "(none)" : "(set)") << "\n";
    return 0;
  }
  if (action != "create") throw UsageError("unknown action '" + action + "' (show, create)");
  const auto server = cl.Get("server");
  if (!server || server->empty()) throw UsageError("create needs --server");
  std::string password;
  if (cl.Has("password-stdin") && !std::getline(std::cin, password))
    throw UsageError("--password-stdin: no password on standard input");

  const fs::path folder = fs::path(host.dataAccess().Options().pastaComum) / "obrane";
  fs::create_directories(folder);
  const std::string path = (folder / ("BELMOR." + company)).string();
  ProfileStrings& profile = Need(platform.profile);
  const std::pair<const char*, std::string> values[] = {{"Servidor", *server},
                                                        {"Empresa", cl.Get("database", "")},
                                                        {"User", cl.Get("user", "")},
                                                        {"Password", password}};
  for (const auto& [key, value] : values) {
    if (!profile.WritePrivateProfileString("Ligação", std::string(key), value, path))
      throw UsageError("cannot write " + path);
  }
  std::cout << path << "\n";
  return 0;
}

}  // namespace
}  // namespace tarvonel::host

int main(int argc, char** argv) {
  using namespace tarvonel::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "tarvonel " << TARVONEL_VERSION << "\n";
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "label") return Label(args);
    if (command == "report") return Report(args);
    if (command == "prompt") return Prompt(args);
    if (command == "company") return Company(args);
    std::cerr << "tarvonel: unknown command '" << command << "'\n" << kUsage;
    return 2;
  } catch (const UsageError& e) {
    return Fail(e.what());
  } catch (const tarvonel::Error& e) {
    return Fail(e.Description());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
