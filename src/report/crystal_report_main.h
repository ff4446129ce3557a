// CrystalReportMain: the report job. One job runs one template with one set
// of parameter values to one destination: it checks the template, starts the
// report runtime, opens the template, logs it onto the database, gives its
// parameters their values and hands it to an output.
//
// Create it with std::make_shared: AbrirMapa hands the job itself to the
// caller's window. Every step traces through the event Executar and reports
// its own errors in a message box (engine_messages.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/date.h"
#include "core/object.h"
#include "core/variant.h"
#include "platform/data_access.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/recordset.h"
#include "platform/report_runtime.h"

namespace tarvonel {

// Destination codes of in_Destino.
namespace destino {
inline constexpr int32_t kEcran = 1;
inline constexpr int32_t kImpressora = 2;
inline constexpr int32_t kPDF = 3;
inline constexpr int32_t kEmail = 4;
inline constexpr int32_t kExcel = 5;
}  // namespace destino

class CrystalReportMain : public Object {
 public:
  // The trace event: local date and time and the step's text, both by
  // reference; the job does not read them back.
  using ExecutarHandler = std::function<void(Date& DataHora, std::string& Descricao)>;

  explicit CrystalReportMain(const Platform& platform);
  ~CrystalReportMain() override;
  CrystalReportMain(const CrystalReportMain&) = delete;
  CrystalReportMain& operator=(const CrystalReportMain&) = delete;

  // Subscribes to Executar; handlers run synchronously, in subscription
  // order. Answers an id for RemoveExecutarHandler.
  int AddExecutarHandler(ExecutarHandler handler);
  void RemoveExecutarHandler(int id);

  // --- Properties -------------------------------------------------------
  const std::string& in_Mapa() const { return in_Mapa_; }
  void in_Mapa(std::string value) { in_Mapa_ = std::move(value); }
  const std::string& NomeDoMapa() const { return NomeDoMapa_; }
  void NomeDoMapa(std::string value) { NomeDoMapa_ = std::move(value); }
  // 0 selects runtime version 10, any other value version 8.5.
  int32_t VersaoCRYSTAL() const { return VersaoCRYSTAL_; }
  void VersaoCRYSTAL(int32_t value) { VersaoCRYSTAL_ = value; }
  const std::string& in_Servidor() const { return in_Servidor_; }
  void in_Servidor(std::string value) { in_Servidor_ = std::move(value); }
  const std::string& In_NomeBaseDados() const { return In_NomeBaseDados_; }
  void In_NomeBaseDados(std::string value) { In_NomeBaseDados_ = std::move(value); }
  const std::string& in_NomeBaseDados_Next() const { return in_NomeBaseDados_Next_; }
  void in_NomeBaseDados_Next(std::string value) { in_NomeBaseDados_Next_ = std::move(value); }
  const std::string& in_UserId() const { return in_UserId_; }
  void in_UserId(std::string value) { in_UserId_ = std::move(value); }
  const std::string& in_Password() const { return in_Password_; }
  void in_Password(std::string value) { in_Password_ = std::move(value); }
  int32_t in_Destino() const { return in_Destino_; }
  void in_Destino(int32_t value) { in_Destino_ = value; }
  const std::string& in_NomeDaImpressora() const { return in_NomeDaImpressora_; }
  void in_NomeDaImpressora(std::string value) { in_NomeDaImpressora_ = std::move(value); }
  bool PodeMudarImpressora() const { return PodeMudarImpressora_; }
  void PodeMudarImpressora(bool value) { PodeMudarImpressora_ = value; }
  // Writing 0 stores 1.
  int16_t NumeroDeVias() const { return NumeroDeVias_; }
  void NumeroDeVias(int16_t value) { NumeroDeVias_ = value == 0 ? int16_t{1} : value; }
  int32_t in_OrientacaoPagina() const { return in_OrientacaoPagina_; }
  void in_OrientacaoPagina(int32_t value) { in_OrientacaoPagina_ = value; }
  int32_t in_FormatoDoPapel() const { return in_FormatoDoPapel_; }
  void in_FormatoDoPapel(int32_t value) { in_FormatoDoPapel_ = value; }
  const std::string& FicheiroPDF() const { return FicheiroPDF_; }
  void FicheiroPDF(std::string value) { FicheiroPDF_ = std::move(value); }
  const std::string& emailTo() const { return emailTo_; }
  void emailTo(std::string value) { emailTo_ = std::move(value); }
  const std::string& emailCC() const { return emailCC_; }
  void emailCC(std::string value) { emailCC_ = std::move(value); }
  const std::string& emailSubject() const { return emailSubject_; }
  void emailSubject(std::string value) { emailSubject_ = std::move(value); }
  const std::string& emailMessage() const { return emailMessage_; }
  void emailMessage(std::string value) { emailMessage_ = std::move(value); }
  // All parameter values in one text separated by "|". A text that is not
  // blank also replaces m_Parametros with its pieces (element 0 is the piece
  // before the first "|").
  const std::string& in_Pedidos() const { return in_Pedidos_; }
  void in_Pedidos(std::string value);
  // The data-access connection the parameter macros query.
  const std::shared_ptr<DaLigacao>& in_bd() const { return in_bd_; }
  void in_bd(std::shared_ptr<DaLigacao> value) { in_bd_ = std::move(value); }
  // The caller's window for AbrirMapa and EscolheDestino. Writing an object
  // that is not a form raises error 13 and keeps the stored value.
  const FormPtr& JanelaParametros() const { return JanelaParametros_; }
  void JanelaParametros(const ObjectPtr& value);
  // The viewer form for destination 1.
  const ObjectPtr& JanelaVisualizador() const { return JanelaVisualizador_; }
  void JanelaVisualizador(ObjectPtr value) { JanelaVisualizador_ = std::move(value); }
  bool JanelaModal() const { return JanelaModal_; }
  void JanelaModal(bool value) { JanelaModal_ = value; }
  // The caller's own form.
  const ObjectPtr& FormPai() const { return FormPai_; }
  void FormPai(ObjectPtr value) { FormPai_ = std::move(value); }
  // Write-only; nothing reads it.
  void HandleFormPai(int32_t value) { HandleFormPai_ = value; }
  bool NaoPermiteImprimir() const { return NaoPermiteImprimir_; }
  void NaoPermiteImprimir(bool value) { NaoPermiteImprimir_ = value; }

  // The open report; kept after the runtime's release until the next
  // opening.
  std::shared_ptr<CrReport> m_Mapa;

  // --- Run operations ---------------------------------------------------
  // Runs the template with Parametro(1..UBound) as the parameter values.
  // True when the run failed: template missing or not opened, runtime not
  // started or released, or the output reported a failure.
  bool ExecutaMapa(Array& Parametro, bool& MostraMenuImpressora);
  bool ExecutaMapa(Array& Parametro) {
    bool mostra = false;
    return ExecutaMapa(Parametro, mostra);
  }
  // Runs the template on the caller's recordset with the values collected by
  // Add_ParametrosRecordset. True when any step reported a failure.
  bool ExecutaMapa_Recordset(RecordsetPtr& rs, bool& MostraMenuImpressora);
  bool ExecutaMapa_Recordset(RecordsetPtr& rs) {
    bool mostra = true;
    return ExecutaMapa_Recordset(rs, mostra);
  }
  // Opens the template into the prompt window JanelaParametros and shows it
  // modelessly. Always False; errors of its own pass to the caller.
  bool AbrirMapa();
  // Lets the user choose a destination and a number of copies in
  // JanelaParametros; errors pass to the caller.
  void EscolheDestino(int16_t inNumeroVias, int16_t& outDestino, int16_t& outNumeroVias,
                      const std::string& TituloMapa = "Escolha destino do Mapa");
  // Drops the job's reference to the window in use.
  void QueroSair() { m_Janela = nullptr; }

  // --- Parameter values -------------------------------------------------
  void Add_ParametrosRecordset(const std::string& Valor);
  std::string MostraLista(const std::string& QuestaoSQL);

  // Has the runtime's library write a field definition file for `rs`,
  // replacing an existing one. True when it was written.
  bool CriarFicheioTTX(RecordsetPtr& rs, std::string& NomeFicheiro);

  // --- Outputs (outputs.cpp) ---------------------------------------------
  // PedidosEcran True takes the parameter values from the prompt window,
  // False from the values list.
  bool VisualizarEcran(bool& PedidosEcran);
  void VisualizarImpressora(bool& MostraMenuImpressora, bool& pPedidosEcran);
  void VisualizarPDF(bool& PedidosEcran);
  void VisualizarEmail(bool& PedidosEcran);
  void VisualizarExcel(bool& PedidosEcran);
  bool VisualizarEcran() {
    bool p = true;
    return VisualizarEcran(p);
  }
  void VisualizarPDF() {
    bool p = true;
    VisualizarPDF(p);
  }
  void VisualizarEmail() {
    bool p = true;
    VisualizarEmail(p);
  }
  void VisualizarExcel() {
    bool p = true;
    VisualizarExcel(p);
  }

  // --- Parameter macros (parameter macro file) ---------------------------
  // Replaces every row reference "@nnOaabb" with the value of that row.
  // A replacement is scanned again, so a row value that reproduces a
  // reference would never end: after kMaximoSubstituicoes replacements in
  // one call it stops with error kErroSubstituicoes.
  std::string Substitui(const std::string& expressao);
  static constexpr int kMaximoSubstituicoes = 1000;
  static constexpr int32_t kErroSubstituicoes = -2147221504 + 513;  // vbObjectError + 513

 protected:
  // Raises Executar with the current local date and time.
  void RaiseExecutar(const std::string& descricao);
  // The engine's error report for the error being handled, with the
  // operation's closing text. Call only inside a catch block.
  void ReportCurrentError(const std::string& closingText);

  // Runtime start and template opening.
  bool pExisteMapa();
  bool pStartCrystal();
  bool pAbrirFicheiroMapa();
  bool pStopCrystal();
  // Database logon.
  bool pLigaMapaBD();
  bool pIndicarBD(const std::shared_ptr<CrDatabase>& database);
  bool pIndicarBDRecordset(RecordsetPtr& rs);
  // Parameter assignment: from the values list, and from the prompt window.
  bool pAtribuirParametrosSemSerDoEcran();
  bool pAtribuirParametros();
  // Prompt window builder (prompt_window.cpp).
  void pCriaCamposEcran();
  // Parameter macros.
  std::string pValorDefeito(const std::string& line);
  std::string pExtrairFuncao(const std::string& line);
  std::string pExtrairLista(const std::string& line);
  std::string pDataDefeito(const std::string& line);
  // The value of prompt-window row n by its kind, for row references.
  std::string pValorDaLinha(int16_t n);
  // The local date and time of the platform's clock.
  Date pAgora();

  // Copies elements 1..UBound of `source` to a new m_Parametros 0..UBound
  // with a 16-bit counter.
  void pCopiarParametros(const Array& source);
  void pCopiarParametros(const std::vector<std::string>& source);
  // Calls the output of in_Destino, with the values list.
  void pExecutarDestino(bool& MostraMenuImpressora);
  // The save-file dialog of the file outputs (outputs.cpp): the chosen full
  // name, or empty text when the user cancels.
  std::string pEscolheFicheiroPDF();
  std::string pEscolheFicheiroExcel();
  std::string pEscolheFicheiro(const std::string& filtro);
  // The database for a table: the second database unless the name starts
  // with "obr" (letter case ignored) or no second database is named.
  std::string pBaseDadosDaTabela(const std::string& tableName) const;

  const Regional& regional() const { return Need(platform_.regional); }
  MessageBoxes& messages() const { return Need(platform_.messages); }

  Platform platform_;

  std::shared_ptr<CrApplication> m_Aplicacao;
  // The window in use while AbrirMapa or EscolheDestino works with it.
  FormPtr m_Janela;
  // The values list; absent until something fills it.
  std::optional<std::vector<std::string>> m_Parametros;
  std::vector<std::string> m_ParametrosRecordset{std::string()};
  std::string m_FicheiroParametros;
  // Runtime positions of the parameters in prompt order (element 0 unused).
  std::vector<int32_t> m_Ordem;
  // Row kind letters of the prompt window ("T", "C", "L", "D", or empty).
  std::vector<std::string> m_TipoCampo;
  // The viewer form of a screen preview, held for the length of one call.
  ObjectPtr m_FormVisualizador;
  // Errors reported by the convention so far; a run compares the count
  // before and after a step to learn that the step failed.
  int m_ErrosReportados = 0;

 private:
  std::string in_Mapa_;
  std::string NomeDoMapa_;
  int32_t VersaoCRYSTAL_ = 0;
  std::string in_Servidor_;
  std::string In_NomeBaseDados_;
  std::string in_NomeBaseDados_Next_;
  std::string in_UserId_;
  std::string in_Password_;
  int32_t in_Destino_ = 0;
  std::string in_NomeDaImpressora_;
  bool PodeMudarImpressora_ = false;
  int16_t NumeroDeVias_ = 0;
  int32_t in_OrientacaoPagina_ = 0;
  int32_t in_FormatoDoPapel_ = 0;
  std::string FicheiroPDF_;
  std::string emailTo_;
  std::string emailCC_;
  std::string emailSubject_;
  std::string emailMessage_;
  std::string in_Pedidos_;
  std::shared_ptr<DaLigacao> in_bd_;
  FormPtr JanelaParametros_;
  ObjectPtr JanelaVisualizador_;
  bool JanelaModal_ = false;
  ObjectPtr FormPai_;
  int32_t HandleFormPai_ = 0;
  bool NaoPermiteImprimir_ = false;

  SystemClock systemClock_;  // when the platform brings no clock
  std::vector<std::pair<int, ExecutarHandler>> handlers_;
  int nextHandlerId_ = 1;
};

}  // namespace tarvonel
