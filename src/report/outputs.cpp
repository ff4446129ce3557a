// The output operations of the report job. This version carries none yet:
// each reports, by the engine's convention, that its destination is not
// available, and returns as an output does after an error.
#include "core/error.h"
#include "report/crystal_report_main.h"

namespace tarvonel {

namespace {
[[noreturn]] void DestinoIndisponivel(const std::string& destino) {
  Raise(err::kInvalidCall, "A saída para " + destino + " ainda não está disponível nesta versão",
        "CrystalReportMain");
}
}  // namespace

bool CrystalReportMain::VisualizarEcran(bool&) {
  try {
    DestinoIndisponivel("o ecrã");
  } catch (...) {
    ReportCurrentError("Na função VisualizarEcran do modCrystal");
    return false;
  }
}

void CrystalReportMain::VisualizarImpressora(bool&, bool&) {
  try {
    DestinoIndisponivel("a impressora");
  } catch (...) {
    ReportCurrentError("Na função Impressora do modCrystal");
  }
}

void CrystalReportMain::VisualizarPDF(bool&) {
  try {
    DestinoIndisponivel("PDF");
  } catch (...) {
    ReportCurrentError("Na função VisualizarPDF do modCrystal");
  }
}

void CrystalReportMain::VisualizarEmail(bool&) {
  try {
    DestinoIndisponivel("email");
  } catch (...) {
    ReportCurrentError("Na função VisualizarEmail do modCrystal");
  }
}

void CrystalReportMain::VisualizarExcel(bool&) {
  try {
    DestinoIndisponivel("Excel");
  } catch (...) {
    ReportCurrentError("Na função VisualizarExcel do modCrystal");
  }
}

}  // namespace tarvonel
