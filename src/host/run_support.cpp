/*
 * Gathers what the host's commands share before and after a report run. OptionsFrom turns the
 * parsed command line and the global flags into HostOptions, using ParseCopies for --copies and
 * splitting each --value at its first '='. CheckPrinter and CheckRememberedPrinter look for a
 * requested or stored printer among the installed ones, and throw a HostFailure that lists the
 * installed names when none matches. NewJob builds a report job logged on with the company
 * settings. PromptButtons and PickListQuery wrap that job in callbacks, holding it weakly wherever
 * a callback does not keep it alive. KindOfProblem and NothingProduced turn a run that produced
 * nothing into an Outcome.
 */
#include "host/run_support.h"

#include <filesystem>
#include <iostream>

#include "core/convert.h"
#include "core/text.h"
#include "host/announce.h"
#include "host/language.h"
#include "host/plugin_library.h"
#include "report/viewer_form.h"
#include "settings/ini_file.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

// parent_path of a bare file name is empty, so a library path with no folder part gives an empty
// string here.
std::string PluginFolder() { return fs::path(DefaultLibraryPath()).parent_path().string(); }

int16_t ParseCopies(const CommandLine& cl) {
  const auto text = cl.Get("copies");
  // Leaving out --copies means one copy.
  if (!text) return 1;
  try {
    size_t used = 0;
    const int n = std::stoi(*text, &used);
    // used must reach the end of the text, so trailing characters are refused: "12" gives used 2
    // of 2 and passes, while "12a" gives used 2 of 3 and is thrown here. The throw lands in the
    // catch below, together with stoi's own invalid_argument and out_of_range, and all of them
    // become the same UsageError.
    if (used != text->size() || n < 1 || n > 999) throw std::out_of_range("copies");
    // The range check keeps n within 1..999, so narrowing to int16_t loses nothing.
    return static_cast<int16_t>(n);
  } catch (const std::exception&) {
    throw UsageError(Tr("--copies leva um número de 1 a 999", "--copies takes a number from 1 to 999"));
  }
}

HostOptions OptionsFrom(const CommandLine& cl, const std::string& pluginFolder, const GlobalOptions& global) {
  HostOptions o;
  o.pluginFolder = pluginFolder;
  o.verbose = global.verbose;
  o.json = global.json;
  o.quiet = global.quiet;
  // ChooseUi can throw UsageError for an unknown or unusable --ui value, before any of the
  // command's own options are read.
  o.ui = ChooseUi(global.ui);
  o.pdfFolder = cl.Get("pdf-dir", "");
  o.answers.printer = cl.Get("printer", "");
  // copies is set only when given; otherwise answers.copies stays as HostOptions initialises it.
  if (cl.Has("copies")) o.answers.copies = ParseCopies(cl);
  o.answers.savePath = cl.Get("output", "");
  o.answers.button = cl.Get("button", "");
  // Each --value is split at its first '=': "Cliente=A=B" gives row "Cliente" and value "A=B", and
  // "X=" gives an empty value. The order of the command line is kept.
  for (const std::string& v : cl.GetAll("value")) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos) throw UsageError(Tr("--value leva LINHA=VALOR", "--value takes ROW=VALUE"));
    o.answers.values.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  }
  return o;
}

// Names match regardless of letter case. installed collects every device name so the failure can
// list them all, and it is empty when nothing is installed.
void CheckPrinter(HostPlatform& host, const std::string& name) {
  if (name.empty()) return;
  std::string installed;
  for (const PrinterInfo& p : host.printers().Installed()) {
    if (text::EqualsIgnoreCase(p.deviceName, name)) return;
    installed += (installed.empty() ? "" : ", ") + p.deviceName;
  }
  throw HostFailure(Outcome::kNotFound, Tr("impressora não instalada: " + name + " (instaladas: " + installed + ")",
                                           "printer not installed: " + name + " (installed: " + installed + ")"));
}

std::string RememberedPrinter(Platform& platform, const CompanySettings& settings) {
  // Value is asked for only after the path, the section and the key are all set on the reader.
  cInifile ini(platform);
  ini.Path(settings.path);
  ini.Section("Etiquetas");
  ini.Key("Impressora");
  return ini.Value();
}

void CheckRememberedPrinter(HostPlatform& host, const CompanySettings& settings) {
  // Unlike CheckPrinter, this compares uppercased copies with ==, which is the same whole-name,
  // case-blind test.
  const std::string remembered = RememberedPrinter(host.platform(), settings);
  if (remembered.empty()) return;
  std::string installed;
  // Compared as the dialog compares: letter case aside, the whole name.
  for (const PrinterInfo& p : host.printers().Installed()) {
    if (text::UCase(p.deviceName) == text::UCase(remembered)) return;
    installed += (installed.empty() ? "" : ", ") + p.deviceName;
  }
  throw HostFailure(Outcome::kNotFound,
                    Tr("a impressora guardada para a empresa não está instalada: " + remembered + " (instaladas: " +
                           installed + "); indique outra com --printer",
                       "the printer remembered for the company is not installed: " + remembered + " (installed: " +
                           installed + "); name another with --printer"));
}

int32_t KeepRememberedPrinter::WritePrivateProfileString(const std::optional<std::string>& section,
                                                         const std::optional<std::string>& key,
                                                         const std::optional<std::string>& text,
                                                         const std::string& path) {
  // Paths are compared exactly as strings. The section must be Etiquetas in any letter case, and
  // the key must be Impressora in any case or be absent; a write with no key is held back too.
  const bool remembered = path == companyFile_ && section && text::EqualsIgnoreCase(*section, "Etiquetas") &&
                          (!key || text::EqualsIgnoreCase(*key, "Impressora"));
  // inner_ never sees this write, so the company file keeps its printer.
  if (remembered) return 0;
  return inner_.WritePrivateProfileString(section, key, text, path);
}

// The tests run in order and the first match wins. A box holding both a template error and a
// database error counts as kTemplate, and text that matches no test is kFailure.
Outcome KindOfProblem(const std::string& box) {
  const auto has = [&](const char* what) { return box.find(what) != std::string::npos; };
  // The template missing, by the engine's own message.
  if (has("A configuração indicada não existe")) return Outcome::kNotFound;
  if (has("Modelo inválido ")) return Outcome::kTemplate;  // the engine's template error
  if (has("Erro 53\r\n")) return Outcome::kNotFound;  // a file the report reads: a CSV table's
  // A parameter left without a value that a selection needs: a wrong command line.
  if (has("Erro 20502")) return Outcome::kUsage;
  // No row and a template that refuses to print nothing: nothing was found to print.
  if (has("Erro 20504")) return Outcome::kNotFound;
  // Errors of the database (ADO numbers are negative), the logon steps, the
  // plug-in's connection.
  if (has("Erro -2147") || has("Erro na ligação a base de dados") || has("pLigaMapaBD") || has("pIndicarBD") ||
      has("Ligação ao Servidor") || has("Validação da ligação"))
    return Outcome::kDatabase;
  // These are tested after the database texts, so a connection error reported inside one of these
  // functions stays kDatabase.
  if (has("Na função Visualizar") || has("Na função Impressora") || has("Etiqueta de Cliente"))
    return Outcome::kOutput;
  return Outcome::kFailure;
}

Outcome NothingProduced(HostPlatform& host) {
  // A problem box that was already shown takes precedence over the transcript and over
  // cancellation.
  if (host.ShownProblem()) return KindOfProblem(host.LastProblemBox());
  // A dialog without a terminal refused an answer given in advance.
  if (!host.Interactive() && !host.LastTranscriptLine().empty()) {
    std::cerr << "tarvonel: " << host.LastTranscriptLine() << "\n";
    return Outcome::kUsage;
  }
  std::cerr << "tarvonel: " << Tr("cancelado: nada foi produzido", "cancelled: nothing was produced") << "\n";
  return Outcome::kCancelled;
}

std::shared_ptr<CrystalReportMain> NewJob(Platform& platform, const CompanySettings& s,
                                          const std::string& templatePath) {
  auto job = std::make_shared<CrystalReportMain>(platform);
  job->in_Servidor(s.servidor);
  job->In_NomeBaseDados(s.baseDados);
  job->in_UserId(s.utilizador);
  job->in_Password(s.password);
  // Made absolute here, so the job gets a full path even when FindTemplate returned a relative one
  // such as "mapa.rpt" from the current folder.
  job->in_Mapa(fs::absolute(templatePath).string());
  // The screen destination shows the report on a viewer form of the caller's.
  job->JanelaVisualizador(std::make_shared<frmDocCrystal>(platform));
  job->JanelaModal(true);
  return job;
}

ui::ButtonHandlers PromptButtons(Platform& platform, const std::shared_ptr<CrystalReportMain>& job,
                                      std::function<void(int32_t)> pressed) {
  // Wraps pressed so that an empty std::function, the default, is skipped instead of throwing
  // bad_function_call.
  auto press = [pressed](int32_t code) {
    if (pressed) pressed(code);
  };
  ui::ButtonHandlers buttons;
  // The output buttons hold job by shared_ptr and keep it alive as long as they exist; botao_conf
  // below holds it only weakly.
  buttons["botao_ecran"] = [job, press](Form&) {
    press(destino::kEcran);
    job->VisualizarEcran();
  };
  buttons["Botao_Impressora"] = [job, press](Form&) {
    press(destino::kImpressora);
    bool menu = true, pedidos = true;
    job->VisualizarImpressora(menu, pedidos);
  };
  buttons["Botao_pdf"] = [job, press](Form&) {
    press(destino::kPDF);
    job->VisualizarPDF();
  };
  // The platform is captured by raw pointer, so it must outlive the handlers.
  Platform* p = &platform;
  std::weak_ptr<CrystalReportMain> weak = job;
  buttons["botao_conf"] = [p, weak](Form& window) {
    auto owner = weak.lock();
    if (owner == nullptr || owner->m_Mapa == nullptr) return;  // the template did not open
    CrReport& mapa = *owner->m_Mapa;
    // A printer the caller named is where printing goes until the user
    // picks another, so the setup starts from it.
    const std::string named = text::Trim(owner->in_NomeDaImpressora());
    // The preselection happens only when the job allows changing printers, a name was given and
    // the platform has a printer list. Because the loop does not stop at a match, every installed
    // printer that matches the name is selected in turn and the last one wins.
    if (owner->PodeMudarImpressora() && !named.empty() && p->printers != nullptr)
      for (const PrinterInfo& i : p->printers->Installed())
        if (text::EqualsIgnoreCase(i.deviceName, named)) mapa.SelectPrinter(i.driverName, i.deviceName, i.port);
    const int64_t hWnd = window.hWnd();
    // A zero handle is passed as nullopt rather than as 0.
    mapa.PrinterSetup(hWnd != 0 ? std::optional<int64_t>(hWnd) : std::nullopt);
    // The printer output moves the report onto the named printer when it
    // may change printers: name the one the user has now.
    const std::string chosen = mapa.PrinterName();
    // An empty name from the setup leaves the printer named before in place.
    if (!chosen.empty()) owner->in_NomeDaImpressora(chosen);
  };
  return buttons;
}

std::string TemplateArgument(const CommandLine& cl, const char* command) {
  // Zero positionals and several positionals are both refused; command appears only in the help
  // hint of the message.
  if (cl.Positional().size() != 1)
    throw UsageError(Tr(std::string("indique um mapa (ver 'tarvonel ") + command + " --help')",
                        std::string("give one template (see 'tarvonel ") + command + " --help')"));
  return cl.Positional()[0];  // looked for with FindTemplate
}

size_t AnnounceJobs(HostPlatform& host, size_t firstJob) {
  const auto& jobs = host.printers().Jobs();
  // Pass the job count recorded before a run: with 3 jobs before and 5 after, firstJob 3 announces
  // jobs 3 and 4 and returns 2.
  for (size_t i = firstJob; i < jobs.size(); ++i) AnnouncePrintJob(host, jobs[i]);
  return jobs.size() - firstJob;
}

ui::PickListQuery PickListQuery(const std::shared_ptr<CrystalReportMain>& job, const Platform& platform) {
  std::weak_ptr<CrystalReportMain> weak = job;
  // regional is captured by pointer, so the platform's regional settings must outlive the returned
  // query.
  const Regional* regional = platform.regional;
  return [weak, regional](const std::string& sql) {
    std::vector<std::string> items;
    auto owner = weak.lock();
    // Once the job is gone or has no connection, the query answers an empty list.
    if (owner == nullptr || owner->in_bd() == nullptr) return items;
    RecordsetPtr rs;
    owner->in_bd()->ExecutarConsulta("", sql, rs, true, 0);  // every row
    // rs can stay null after the query, and then the loop ends at once.
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
      const Variant v = rs->Value(0);
      // Only the first column of each row is kept; a null becomes an empty string.
      items.push_back(v.IsNull() ? std::string() : CStr(v, Need(regional)));
    }
    return items;
  };
}

}  // namespace tarvonel::host
