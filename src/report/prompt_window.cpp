// The prompt window builder of the report job. This version cannot build a
// prompt window yet: it stops with an error, so AbrirMapa fails openly
// instead of showing an empty window.
#include "core/error.h"
#include "report/crystal_report_main.h"

namespace tarvonel {

void CrystalReportMain::pCriaCamposEcran() {
  Raise(err::kInvalidCall, "A janela de pedidos ainda não está disponível nesta versão",
        "CrystalReportMain");
}

}  // namespace tarvonel
