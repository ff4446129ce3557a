// Runtime start, template opening and runtime release.
#include "core/class_registry.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "report/crystal_report_main.h"

namespace tarvonel {

// Asks Dir for in_Mapa_, and any non-empty answer counts as the template existing. A missing
// template shows a message with NomeDoMapa_ and gives false, and so does any error.
bool CrystalReportMain::pExisteMapa() {
  try {
    RaiseExecutar("Verificar existência do mapa ->" + NomeDoMapa_);
    // An empty path would search the current folder.
    const bool existe = !in_Mapa_.empty() && !Need(platform_.files).Dir(in_Mapa_).empty();
    if (existe) {
      RaiseExecutar("Mapa Existe");
      return true;
    }
    messages().Show("A configuração indicada não existe!\r\n" + NomeDoMapa_,
                    msgbox::kCritical | msgbox::kOkOnly, std::string());
    RaiseExecutar("Mapa não existe");
    return false;
  } catch (...) {
    ReportCurrentError("Na função pExisteMapa do clCristal2010");
    return false;
  }
}

bool CrystalReportMain::pStartCrystal() {
  try {
    // VersaoCRYSTAL_ 0 selects the kCrystalApplication10 class; any other value selects
    // kCrystalApplication85.
    const bool versao10 = VersaoCRYSTAL_ == 0;
    ObjectPtr objecto = Need(platform_.factory)
                            .CreateObject(versao10 ? kCrystalApplication10 : kCrystalApplication85);
    auto aplicacao = std::dynamic_pointer_cast<CrApplication>(objecto);
    // An object of another type raises the cannot-create error, and m_Aplicacao keeps its earlier
    // value.
    if (aplicacao == nullptr) Raise(err::kCannotCreateObject, "CrystalReportMain");
    m_Aplicacao = std::move(aplicacao);
    RaiseExecutar(versao10 ? "Instancia runtime crystal reports versão 10"
                           : "Instancia runtime crystal reports versão 8.5");
    return true;
  } catch (...) {
    ReportCurrentError("Na função pStartCrystal do modCrystal");
    return false;
  }
}

bool CrystalReportMain::pAbrirFicheiroMapa() {
  try {
    // Cleared first, so a failed open leaves no earlier template behind.
    m_Mapa = nullptr;
    RaiseExecutar("Abrir Mapa");
    if (m_Aplicacao == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
    m_Mapa = m_Aplicacao->OpenReport(in_Mapa_);
    if (m_Mapa == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
    // The parameter file sits beside the template, ending "txt" in place of
    // the template's last three characters.
    const size_t comprimento = text::Len(in_Mapa_);
    if (comprimento < 3) Raise(err::kInvalidCall, "CrystalReportMain");
    // For example, "vendas.rpt" becomes "vendas.txt". The path must have at least three
    // characters, or an invalid-call error is raised.
    m_FicheiroParametros = text::Left(in_Mapa_, comprimento - 3) + "txt";
    // Left empty when no such file exists, so pCriaCamposEcran reads no parameter file.
    if (Need(platform_.files).Dir(m_FicheiroParametros).empty()) m_FicheiroParametros.clear();
    RaiseExecutar("Ficheiro de parametros ->" + m_FicheiroParametros);
    return true;
  } catch (...) {
    ReportCurrentError("Na função pAbrirFicheiroMapa do modCrystal");
    return false;
  }
}

bool CrystalReportMain::pStopCrystal() {
  try {
    // Releasing the reference is the whole stop, so this returns true.
    m_Aplicacao = nullptr;
    return true;
  } catch (...) {
    ReportCurrentError("Na função pStopCrystal do modCrystal");
    return false;
  }
}

}  // namespace tarvonel
