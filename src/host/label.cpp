// tarvonel label: the ERP's start, company validation and operation 2001.
#include <filesystem>
#include <iostream>

#include "core/dispatch.h"
#include "host/language.h"
#include "host/plugin_library.h"
#include "host/printable_area.h"
#include "host/run_support.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

namespace {

// The help text in Portuguese or English by Tr, followed by the exit codes.
std::string LabelUsage() {
  return Tr(
      "uso: tarvonel label [--company CÓDIGO] (--customer CÓDIGO | --document DOC)\n"
      "                    [--printer NOME] [--copies N] [--pdf-dir PASTA] [--user NOME]\n"
      "\n"
      "Liga-se à empresa (por omissão 01) como o arranque do ERP e levanta a operação 2001\n"
      "do documento de venda para o cliente indicado, ou para o cliente do documento DOC.\n"
      "A janela de impressoras propõe a impressora guardada para a empresa, ou --printer\n"
      "(tem de estar instalada). Sem terminal, só --printer muda a impressora guardada, e\n"
      "uma impressora guardada que não esteja instalada recusa a etiqueta.\n"
      "Na impressora própria \"Tarvonel PDF\" a etiqueta é escrita\n"
      "em PDF na pasta --pdf-dir (por omissão $TARVONEL_PDF_PRINTER_DIR ou ~/PDF), com o\n"
      "código do cliente no nome do ficheiro; numa fila CUPS, o trabalho é \"fila-número\".\n"
      "Cada trabalho impresso é uma linha da saída padrão. Um cliente desconhecido é\n"
      "recusado: nada é impresso.\n",
      "usage: tarvonel label [--company CODE] (--customer CODE | --document DOC)\n"
      "                      [--printer NAME] [--copies N] [--pdf-dir DIR] [--user NAME]\n"
      "\n"
      "Connects to the company (default 01) as the ERP's start does, then raises the\n"
      "sales-document operation 2001 for the customer given, or for the customer of the\n"
      "sales document DOC. The printer dialog preselects the printer remembered for the\n"
      "company, or --printer (which must be installed). Without a terminal only --printer\n"
      "changes the remembered printer, and a remembered printer that is not installed\n"
      "refuses the label. On the built-in printer\n"
      "\"Tarvonel PDF\" the label is written as a PDF file into --pdf-dir (default\n"
      "$TARVONEL_PDF_PRINTER_DIR or ~/PDF) with the customer code in its name; on a CUPS\n"
      "queue the job is \"queue-number\". Each printed job is one line of standard output.\n"
      "An unknown customer is refused: nothing is printed.\n") +
         ExitCodesHelp();
}

}  // namespace

Outcome Label(const Args& args, const GlobalOptions& global) {
  const CommandLine cl(args, {"company", "customer", "document", "printer", "copies", "pdf-dir", "user"},
                       {"help"});
  if (cl.Has("help")) {
    std::cout << LabelUsage();
    return Outcome::kOk;
  }
  if (!cl.Positional().empty())
    throw UsageError(Tr("argumento a mais '", "unexpected argument '") + cl.Positional()[0] + "'");
  // Equal answers mean both or neither were given; exactly one is required.
  if (cl.Has("customer") == cl.Has("document"))
    throw UsageError(Tr("indique --customer ou --document (ver 'tarvonel label --help')",
                        "give either --customer or --document (see 'tarvonel label --help')"));
  // Defaults to company 01 and is checked as a code before anything is opened.
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);

  PluginLibrary library(DefaultLibraryPath());
  // The host platform takes the plug-in's folder, which is also where the label template is looked
  // for below.
  HostPlatform host(OptionsFrom(cl, library.Folder(), global));
  Platform& platform = host.platform();

  // The plug-in prints the template beside itself; say so plainly when it is missing.
  const fs::path labelTemplate = fs::path(library.Folder()) / "Crpt_Etiq.rpt";
  // Checked before any company is opened, so a missing template ends the command without touching
  // the database.
  if (!fs::is_regular_file(labelTemplate))
    throw HostFailure(Outcome::kNotFound,
                      Tr("falta o mapa da etiqueta: ", "the label template is missing: ") + labelTemplate.string());
  // An explicit --printer is checked here, before the company and the plug-in.
  CheckPrinter(host, cl.Get("printer", ""));

  const CompanySettings settings = ReadCompany(platform, company);
  // Without anybody to answer the printer dialog, its proposal is what gets
  // printed on but never what the company remembers: a remembered printer
  // that is gone fails the label (unless --printer names one), and the
  // remembered name stays for when it is back.
  const bool unattended = !host.Interactive() && host.ui().Kind() == UiKind::Console && !cl.Has("printer");
  if (unattended) CheckRememberedPrinter(host, settings);
  KeepRememberedPrinter keep(*platform.profile, settings.path);
  // A copy, so only the plug-in sees the wrapped profile; the host's own reads still go to the
  // real one.
  Platform pluginPlatform = platform;
  if (unattended) pluginPlatform.profile = &keep;
  // The customer must exist: a label with empty fields helps nobody.
  std::string customer;
  {
    // The host's connection lives only for this block and is closed before the plug-in is created.
    const auto ligacao = OpenCompany(platform, settings, company);
    // A document is turned into its customer through the sales table.
    if (const auto doc = cl.Get("document")) {
      const auto found =
          QueryOne(*ligacao, "SELECT Cliente FROM Vendas WHERE Documento = " + SqlLiteral(*doc), platform);
      if (!found)
        throw HostFailure(Outcome::kNotFound,
                          Tr("documento de venda desconhecido '" + *doc + "' na empresa " + company,
                             "unknown sales document '" + *doc + "' in company " + company));
      customer = *found;
    } else {
      customer = *cl.Get("customer");
    }
    // Checked on both paths, so a document whose customer no longer exists is refused too.
    if (!QueryOne(*ligacao, "SELECT Nome FROM Clientes WHERE Cliente = " + SqlLiteral(customer), platform))
      throw HostFailure(Outcome::kNotFound, Tr("cliente desconhecido '" + customer + "' na empresa " + company,
                                               "unknown customer '" + customer + "' in company " + company));
    ligacao->Fechar();
  }

  // The built-in PDF printer's file name carries this customer code.
  host.printers().JobLabel(customer);
  // Jobs already listed are not this run's; announcing starts from this index.
  const size_t firstJob = host.printers().Jobs().size();

  // The plug-in gets the platform whose profile may be wrapped.
  tarvonel_solucao* solucao = library.create(&pluginPlatform);
  if (solucao == nullptr)
    throw HostFailure(Outcome::kFailure, Tr("não foi possível criar o plug-in", "the plug-in could not be created"));
  Variant pai(int32_t{0});  // a console host has no main window
  const std::string user = cl.Get("user", "");
  // The ERP enters, then validates the company the user works in; a plug-in
  // that answers false is deactivated.
  const bool entered = library.onAppEntrar(solucao, &pai, company.c_str(), user.c_str()) != 0 &&
                       library.connectionValidate(solucao, company.c_str(), user.c_str()) != 0;
  if (entered) {
    // The customer reaches the operation as Cab.Terceiro inside the API bag.
    auto cab = std::make_shared<PropertyBag>();
    cab->Set("Terceiro", Variant(customer));
    auto api = std::make_shared<PropertyBag>();
    api->Set("Cab", Variant(cab));
    Variant oApi(api), vEmpresa(company), vUtilizador(user), vOperacao(int32_t{2001});
    library.onVistaVendasOperacao(solucao, &oApi, &vEmpresa, &vUtilizador, &vOperacao);
  }
  // Leave and destroy run whether or not entry succeeded, so the plug-in is released before any
  // failure is raised.
  library.onAppSair(solucao);
  library.destroy(solucao);

  if (!entered)
    throw HostFailure(Outcome::kDatabase, Tr("o plug-in não conseguiu ligar-se à empresa " + company,
                                             "the plug-in could not connect to company " + company));
  // The plug-in ignores the job's result; what the printers took is the answer.
  if (AnnounceJobs(host, firstJob) == 0) return NothingProduced(host);
  // Only the jobs of this run are compared with the template's printable area.
  WarnOutsidePrintableArea(host, labelTemplate.string(), firstJob);
  return Outcome::kOk;
}

}  // namespace tarvonel::host
