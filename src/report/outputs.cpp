// The output operations of the report job: screen preview, printer, PDF
// file, mail message and Excel file. Each fills the parameters, produces its
// output, reports its own errors and returns normally.
#include <utility>

#include "core/class_registry.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/forms.h"
#include "platform/printers.h"
#include "platform/save_dialog.h"
#include "report/crystal_report_main.h"
#include "report/objecto.h"
#include "report/viewer_form.h"

namespace tarvonel {

namespace {

// Save-dialog filters: a description and a file pattern separated by a bar.
constexpr char kFiltroPDF[] = "Ficheiro PDF  (*.pdf)|*.pdf";
constexpr char kFiltroExcel[] = "Ficheiro Excel  (*.xls)|*.xls";

// The report's page setup, taken before the paper overrides.
struct PaginaOriginal {
  // Orientation, paper and source are stored after conversion with CInt; the margins are stored as
  // read.
  int16_t orientacao, papel, origem;
  int32_t inferior, esquerda, direita, superior;
};

}  // namespace

// --- Screen ------------------------------------------------------------------

bool CrystalReportMain::VisualizarEcran(bool& PedidosEcran) {
  // This call is outside the try below, so an exception from it escapes this method's handler.
  RaiseExecutar("Inicio da visualização no ecran");
  // The form is held for this call only, on every path.
  struct Largar {
    // Guard whose destructor nulls m_FormVisualizador when the method returns or throws, including
    // the early false return.
    ObjectPtr& form;
    ~Largar() { form = nullptr; }
  } largar{m_FormVisualizador};
  try {
    RaiseExecutar("Visualizar no ecran");
    // Parameters that could not be given their values would print the
    // report unfiltered: the error is told and nothing goes out.
    if (!(PedidosEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran())) return false;

    RaiseExecutar("instanciar form de visualização");
    // Each run gets its viewer window from JanelaVisualizador.
    m_FormVisualizador = JanelaVisualizador();
    if (m_FormVisualizador == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
    // The window must be an frmDocCrystal; any other type is raised as a type mismatch.
    auto form = std::dynamic_pointer_cast<frmDocCrystal>(m_FormVisualizador);
    if (form == nullptr) Raise(err::kTypeMismatch, "CrystalReportMain");
    // Kept hidden while the viewer loads the report.
    form->Hide();

    ReportViewerPtr visu;
    // Version 0 gives the form a strong reference to this object through weak_from_this. That
    // needs the object to be owned by a shared_ptr; otherwise lock gives null and error 91 is
    // raised.
    if (VersaoCRYSTAL() == 0) {
      auto eu = std::static_pointer_cast<CrystalReportMain>(weak_from_this().lock());
      if (eu == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
      form->Eu = std::move(eu);
      visu = form->Visu_10();
    } else if (VersaoCRYSTAL() == 1) {
      // Version 1 uses Visu_85. Any other version leaves visu null, and the form is shown without
      // a report loaded.
      visu = form->Visu_85();
    }
    if (visu != nullptr) {
      visu->ReportSource(m_Mapa);
      visu->ViewReport();
      visu->Refresh();
      while (visu->IsBusy()) Need(platform_.forms).DoEvents();
      visu->Zoom(1);
      visu->Visible(true);
    }

    const std::string titulo = Objecto(m_Mapa).ReportTitle();
    if (!text::Trim(titulo).empty()) form->Caption(titulo);

    // NaoPermiteImprimir allows or blocks printing and export together, always through Visu_10.
    form->Visu_10()->EnablePrintButton(!NaoPermiteImprimir());
    form->Visu_10()->EnableExportButton(!NaoPermiteImprimir());

    // Modal: Show returns once the window closes, and the window is then unloaded. Modeless: a
    // parent Form is required. The viewer takes its icon and a caption built from the parent's
    // caption, and Show returns at once.
    if (JanelaModal()) {
      form->Show(kModal, nullptr);
      form->Unload();
    } else {
      if (FormPai() == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
      auto pai = std::dynamic_pointer_cast<Form>(FormPai());
      if (pai == nullptr) Raise(err::kMemberNotSupported, "CrystalReportMain");
      form->Icon(pai->Icon());
      form->Caption("Mapa:" + pai->Caption());
      form->BorderStyle(0);
      form->Show(kModeless, nullptr);
    }
  } catch (...) {
    // Any failure is reported and gives false; the closing step is recorded only on success.
    ReportCurrentError("Na função VisualizarEcran do modCrystal");
    return false;
  }
  RaiseExecutar("fim de preparação do ecran");
  return true;
}

// --- Printer -----------------------------------------------------------------

void CrystalReportMain::VisualizarImpressora(bool& MostraMenuImpressora, bool& pPedidosEcran) {
  // Fills the parameters, applies the paper overrides, optionally changes printer, then prints.
  // Nothing goes out if the parameters fail.
  try {
    RaiseExecutar("Inicio da visualização na impressora");
    if (!(pPedidosEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran())) return;

    CrReport& mapa = Objecto(m_Mapa);
    const Regional& r = regional();
    // The page setup is captured before the overrides below. Restoring it after a printer change
    // also undoes those overrides.
    PaginaOriginal original{};
    original.orientacao = CInt(Variant(mapa.PaperOrientation()), r);
    original.papel = CInt(Variant(mapa.PaperSize()), r);
    original.origem = CInt(Variant(mapa.PaperSource()), r);
    original.inferior = mapa.BottomMargin();
    original.esquerda = mapa.LeftMargin();
    original.direita = mapa.RightMargin();
    original.superior = mapa.TopMargin();
    const int32_t orientacaoActual = mapa.PaperOrientation();
    const int32_t papelActual = mapa.PaperSize();

    // An override applies only when it is positive and differs from the template's value; 0 or
    // less keeps the template's setting.
    if (in_FormatoDoPapel() != papelActual && in_FormatoDoPapel() > 0)
      mapa.PaperSize(in_FormatoDoPapel());
    if (in_OrientacaoPagina() != orientacaoActual && in_OrientacaoPagina() > 0)
      mapa.PaperOrientation(in_OrientacaoPagina());

    // Both printer paths need PodeMudarImpressora. With no name given, PrinterSetup is called.
    // With a name, installed printers are matched by device name, ignoring case, and the first
    // match is selected. With no match, the printer stays as it is.
    if (in_NomeDaImpressora().empty() && PodeMudarImpressora()) mapa.PrinterSetup();

    if (!in_NomeDaImpressora().empty() && PodeMudarImpressora()) {
      const std::string procurada = text::UCase(in_NomeDaImpressora());
      for (const PrinterInfo& impressora : Need(platform_.printers).Installed()) {
        if (text::UCase(impressora.deviceName) != procurada) continue;
        mapa.SelectPrinter(impressora.driverName, impressora.deviceName, impressora.port);
        // The template keeps its own page setup on the new printer.
        mapa.PaperOrientation(original.orientacao);
        mapa.PaperSize(original.papel);
        mapa.PaperSource(original.origem);
        mapa.BottomMargin(original.inferior);
        mapa.LeftMargin(original.esquerda);
        mapa.RightMargin(original.direita);
        mapa.TopMargin(original.superior);
        break;
      }
    }

    // Two or more copies without the print menu go out in one call with the copy count:
    // NumeroDeVias 3 prints 3 copies. Otherwise PrintOut takes only the menu flag, and the count
    // is not passed.
    if (!MostraMenuImpressora && NumeroDeVias() >= 2)
      mapa.PrintOut(false, NumeroDeVias(), false);
    else
      mapa.PrintOut(MostraMenuImpressora);

    RaiseExecutar("Fim da visualização na impressora");
  } catch (...) {
    // Errors are reported here and not returned, so the caller cannot tell success from failure.
    ReportCurrentError("Na função Impressora do modCrystal");
  }
}

// --- Files and mail ----------------------------------------------------------
//
// An existing target file is not deleted beforehand: the runtime's export
// replaces it whole on success and leaves it untouched when it fails.

void CrystalReportMain::VisualizarPDF(bool& PedidosEcran) {
  // Exports every page to a PDF file on disk, asking for the file name only while none is set.
  try {
    RaiseExecutar("Inicio da Visualização PDF");
    if (!(PedidosEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran())) return;

    // Asked once: the name stays for the job's later runs.
    if (FicheiroPDF().empty()) FicheiroPDF(pEscolheFicheiroPDF());

    CrReport& mapa = Objecto(m_Mapa);
    CrExportOptions& opcoes = Objecto(mapa.ExportOptions());
    opcoes.FormatType(crexport::kFormatPdf);
    opcoes.DestinationType(crexport::kDestinationDisk);
    opcoes.DiskFileName(FicheiroPDF());
    opcoes.PDFExportAllPages(true);
    mapa.Export(false);

    RaiseExecutar("FIm da Visualização PDF");
  } catch (...) {
    ReportCurrentError("Na função VisualizarPDF do modCrystal");
  }
}

// RaiseExecutar is called before the try, as in VisualizarEcran. Only version 0 sets mail export
// options here; other versions export with the options the template already holds.
void CrystalReportMain::VisualizarEmail(bool& PedidosEcran) {
  RaiseExecutar("Inicio da visualização por email");
  try {
    if (!(PedidosEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran())) return;

    CrReport& mapa = Objecto(m_Mapa);
    if (VersaoCRYSTAL() == 0) {
      CrExportOptions& opcoes = Objecto(mapa.ExportOptions());
      // FicheiroPDF is passed as it stands, possibly empty; this method never asks for a name.
      opcoes.DiskFileName(FicheiroPDF());
      opcoes.FormatType(crexport::kFormatPdf);
      opcoes.PDFExportAllPages(true);
      opcoes.DestinationType(crexport::kDestinationMail);
      opcoes.MailToList(emailTo());
      // Only the member-not-supported error is tolerated; any other error from the copy list is
      // rethrown to the outer handler.
      try {
        opcoes.MailCcList(emailCC());
      } catch (const Error& e) {
        // A runtime without a copy list sends to the main recipients only.
        if (e.Number() != err::kMemberNotSupported) throw;
      }
      opcoes.MailSubject(emailSubject());
      opcoes.MailMessage(emailMessage());
    }
    // The progress dialog is shown here, while the Excel export turns it off.
    mapa.DisplayProgressDialog(true);
    mapa.EnableParameterPrompting(true);
    mapa.Export(false);

    RaiseExecutar("Fim da visualização por email");
  } catch (...) {
    ReportCurrentError("Na função VisualizarEmail do modCrystal");
  }
}

// Exports the whole report to an Excel file chosen on each run. Tabular format and worksheet
// functions are on, and constant column width is off.
void CrystalReportMain::VisualizarExcel(bool& PedidosEcran) {
  try {
    RaiseExecutar("Inicio da visualização por Excel");
    if (!(PedidosEcran ? pAtribuirParametros() : pAtribuirParametrosSemSerDoEcran())) return;

    // Asked on every run; the name is not kept.
    const std::string ficheiro = pEscolheFicheiroExcel();

    CrReport& mapa = Objecto(m_Mapa);
    CrExportOptions& opcoes = Objecto(mapa.ExportOptions());
    opcoes.DestinationType(crexport::kDestinationDisk);
    opcoes.DiskFileName(ficheiro);
    opcoes.ExcelAreaType(crexport::kExcelAreaWholeReport);
    opcoes.ExcelUseTabularFormat(true);
    opcoes.ExcelUseWorksheetFunctions(true);
    opcoes.ExcelUseConstantColumnWidth(false);
    // Version 0 takes the newer Excel format and its layout options. Version 1 takes the older
    // format. Any other version sets no format type.
    if (VersaoCRYSTAL() == 0) {
      opcoes.FormatType(crexport::kFormatExcel10);
      opcoes.ExcelMaintainColumnAlignment(true);
      opcoes.ExcelShowGridlines(false);
      opcoes.ExcelMaintainRelativeObjectPosition(true);
    } else if (VersaoCRYSTAL() == 1) {
      opcoes.FormatType(crexport::kFormatExcel85);
    }
    mapa.DisplayProgressDialog(false);
    mapa.Export(false);

    RaiseExecutar("Fim da visualização por Excel");
  } catch (...) {
    ReportCurrentError("Na função VisualizarExcel do modCrystal");
  }
}

std::string CrystalReportMain::pEscolheFicheiroPDF() { return pEscolheFicheiro(kFiltroPDF); }

std::string CrystalReportMain::pEscolheFicheiroExcel() { return pEscolheFicheiro(kFiltroExcel); }

// Creates a save dialog through the class factory with CancelError on, so a cancel arrives as an
// exception. A failure to create the dialog propagates to the calling output's handler. Any
// failure after that, a cancel included, yields an empty name.
std::string CrystalReportMain::pEscolheFicheiro(const std::string& filtro) {
  // Errors up to CancelError belong to the calling output.
  auto dialogo =
      std::dynamic_pointer_cast<CommonDialog>(Need(platform_.factory).CreateObject(kCommonDialogClass));
  if (dialogo == nullptr) Raise(err::kTypeMismatch, "CrystalReportMain");
  dialogo->CancelError(true);
  try {
    dialogo->Flags(cdl::kHideReadOnly);
    dialogo->Filter(filtro);
    // The filter index is set before ShowSave, since the dialog reads it when it opens.
    dialogo->FilterIndex(0);
    dialogo->ShowSave();
    return dialogo->filename();
  } catch (...) {
    // Cancelled, or the dialog failed: no name.
    return std::string();
  }
}

}  // namespace tarvonel
