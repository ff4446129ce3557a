// The customer-label operation of Solucao.
#include "core/convert.h"
#include "core/dispatch.h"
#include "platform/module_info.h"
#include "platform/window_manager.h"
#include "plugin/dal_comandos.h"
#include "plugin/frm_sel_printer.h"
#include "plugin/plugin_messages.h"
#include "plugin/solucao.h"
#include "report/crystal_report_main.h"
#include "report/viewer_form.h"

namespace tarvonel {
namespace {

// The operation code from vOperacao that prints the label; every other code returns without doing
// anything.
constexpr int16_t kOperacaoEtiquetaCliente = 2001;
constexpr char kTituloEtiqueta[] = "Etiqueta de Cliente";

// The published connection; error 91 when no company connect ever succeeded.
std::shared_ptr<DaLigacao> LigacaoPublicada() {
  auto ligacao = DalComandos::ObterLigacao();
  if (!ligacao) Raise(err::kObjectNotSet);
  return ligacao;
}

}  // namespace

void Solucao::OnVistaVendasOperacao(Variant& oApi, Variant& /*vEmpresa*/,
                                    Variant& /*vUtilizador*/, Variant& vOperacao) {
  try {
    // A non-object or null API object is ignored before any conversion can raise.
    if (!oApi.IsObject() || !oApi.AsObject()) return;
    // Failing conversions or member lookups land in the catch below, titled with the operation's
    // name.
    if (CInt(vOperacao, Need(platform_.regional)) != kOperacaoEtiquetaCliente) return;
    const std::string cliente =
        CStr(GetMember(GetMember(oApi, "Cab"), "Terceiro"), Need(platform_.regional));
    pImprimirEtiquetaCliente(cliente);
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), "OnVistaVendasOperacao");
  }
}

void Solucao::pImprimirEtiquetaCliente(const std::string& codigoCliente) {
  try {
    // An empty customer code warns and returns before the printer dialog opens.
    if (codigoCliente.empty()) {
      ShowPluginWarning(Need(platform_.messages), "Não existe cliente definido.", kTituloEtiqueta);
      return;
    }
    frmSelPrinter dialogo(platform_);
    dialogo.FicheiroIni(mFicheiroIni);
    dialogo.ShowModal();
    // Cancelling or closing the dialog prints nothing; a confirmed choice has already been stored
    // in the settings file by the dialog.
    if (dialogo.Cancelou()) return;
    const std::string impressora = dialogo.Impressora();

    const auto mapa = std::make_shared<CrystalReportMain>(platform_);
    // Version 0 selects runtime version 10.
    mapa->VersaoCRYSTAL(0);
    // Each getter reads the published connection again; with none published, the first read raises
    // and the catch below reports it.
    mapa->in_Servidor(LigacaoPublicada()->Servidor());
    mapa->In_NomeBaseDados(LigacaoPublicada()->BaseDados());
    mapa->in_UserId(LigacaoPublicada()->Utilizador());
    mapa->in_Password(LigacaoPublicada()->Password());
    mapa->in_Mapa(Need(platform_.module).PluginFolder() + "/Crpt_Etiq.rpt");
    // Destination 2 is destino::kImpressora, so the report goes straight to the chosen printer.
    mapa->in_Destino(2);
    mapa->in_NomeDaImpressora(impressora);
    mapa->PodeMudarImpressora(true);

    // Loaded and parented for a preview; the printer destination never shows it.
    const auto visualizador = std::make_shared<frmDocCrystal>(platform_);
    visualizador->Caption("Etiqueta Cliente");
    // Parented to the host window kept by OnAppEntrar; the previous parent that SetParent returns
    // is ignored.
    Need(platform_.windows).SetParent(visualizador->hWnd(), mJanelaPai);
    mapa->JanelaVisualizador(visualizador);
    mapa->JanelaModal(true);

    // ExecutaMapa copies elements 1 to UBound, so element 0 stays unused and element 1 carries the
    // customer code.
    Array parametros(0, 1);
    parametros[1] = Variant(codigoCliente);
    bool mostraMenuImpressora = true;
    // ExecutaMapa reports its own failures and answers true for them; that answer is not checked
    // here.
    mapa->ExecutaMapa(parametros, mostraMenuImpressora);
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), kTituloEtiqueta);
  }
}

}  // namespace tarvonel
