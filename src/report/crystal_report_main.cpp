#include "report/crystal_report_main.h"

#include <utility>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/engine_messages.h"
#include "report/split_text.h"

namespace tarvonel {

namespace {
constexpr int32_t kSemDecisao = -100;  // Destino until the user has decided
constexpr int32_t kMaiorIndice16 = 32767;
}  // namespace

CrystalReportMain::CrystalReportMain(const Platform& platform) : platform_(platform) {}

CrystalReportMain::~CrystalReportMain() = default;

int CrystalReportMain::AddExecutarHandler(ExecutarHandler handler) {
  const int id = nextHandlerId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void CrystalReportMain::RemoveExecutarHandler(int id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void CrystalReportMain::RaiseExecutar(const std::string& descricao) {
  Clock& clock = platform_.clock != nullptr ? *platform_.clock : systemClock_;
  Date dataHora = clock.Now();
  std::string texto = descricao;
  // A copy: a handler may subscribe or unsubscribe while it runs.
  const auto handlers = handlers_;
  for (const auto& [id, handler] : handlers) handler(dataHora, texto);
}

void CrystalReportMain::ReportCurrentError(const std::string& closingText) {
  ++m_ErrosReportados;
  ShowEngineError(messages(), CurrentError(), closingText);
}

void CrystalReportMain::in_Pedidos(std::string value) {
  in_Pedidos_ = std::move(value);
  if (!text::Trim(in_Pedidos_).empty()) m_Parametros = SplitText(in_Pedidos_, "|");
}

void CrystalReportMain::JanelaParametros(const ObjectPtr& value) {
  if (value == nullptr) {
    JanelaParametros_ = nullptr;
    return;
  }
  auto form = std::dynamic_pointer_cast<Form>(value);
  if (form == nullptr) Raise(err::kTypeMismatch, "CrystalReportMain");
  JanelaParametros_ = std::move(form);
}

// --- Run operations --------------------------------------------------------

bool CrystalReportMain::ExecutaMapa(Array& Parametro, bool& MostraMenuImpressora) {
  bool falhou = false;
  try {
    if (!pExisteMapa()) return true;
    if (!pStartCrystal()) return true;
    if (!pAbrirFicheiroMapa()) {
      pStopCrystal();
      return true;
    }
    pLigaMapaBD();
    pCopiarParametros(Parametro);
    // The outputs report their own failures and return normally; the
    // caller still learns that nothing was produced.
    const int antes = m_ErrosReportados;
    pExecutarDestino(MostraMenuImpressora);
    if (m_ErrosReportados != antes) falhou = true;
    if (!pStopCrystal()) falhou = true;
  } catch (...) {
    ReportCurrentError("Na função ExecutaMapa do modCrystal");
    return true;
  }
  return falhou;
}

bool CrystalReportMain::ExecutaMapa_Recordset(RecordsetPtr& rs, bool& MostraMenuImpressora) {
  const int antes = m_ErrosReportados;
  try {
    if (!pExisteMapa()) return true;
    pStartCrystal();
    pAbrirFicheiroMapa();
    pIndicarBDRecordset(rs);
    RaiseExecutar("Copiar Paramentros para variaveis internas");
    pCopiarParametros(m_ParametrosRecordset);
    pExecutarDestino(MostraMenuImpressora);
  } catch (...) {
    ReportCurrentError("Na função ExecutaMapa_Recordset do modCrystal");
  }
  return m_ErrosReportados != antes;
}

bool CrystalReportMain::AbrirMapa() {
  RaiseExecutar("Inicio Abre Mapa");
  if (!pExisteMapa()) return false;
  pStartCrystal();
  pAbrirFicheiroMapa();
  pLigaMapaBD();
  m_Janela = JanelaParametros_;
  if (m_Janela == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  auto self = weak_from_this().lock();
  if (self == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  m_Janela->Put("Mapa", Variant(self));
  pCriaCamposEcran();
  // The builder may have let window code run (QueroSair among it).
  if (m_Janela == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  m_Janela->Show(kModeless, nullptr);
  return false;
}

void CrystalReportMain::EscolheDestino(int16_t inNumeroVias, int16_t& outDestino,
                                       int16_t& outNumeroVias, const std::string& TituloMapa) {
  // The window in use, looked up at each use: code run inside the wait may
  // drop it (QueroSair).
  auto janela = [this]() -> Form& {
    if (m_Janela == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
    return *m_Janela;
  };
  Forms& forms = Need(platform_.forms);

  RaiseExecutar("Inicio EscolheDestino");
  m_Janela = JanelaParametros_;
  RaiseExecutar("Criar Janela");
  janela().Caption(TituloMapa);
  janela().Height(0);
  janela().GetControl("NumeroVias")->Text(std::to_string(inNumeroVias));
  ControlPtr frame = janela().GetControl("FrameDestino");
  frame->Move(120, 120);
  frame->Visible(true);
  janela().Height(frame->Height() + 540);
  RaiseExecutar("Mostrar Janela");
  janela().Show(kModeless, nullptr);

  // Reading a window that its code unloaded during the wait would load it
  // anew with its design value of Destino, and the wait would never end.
  auto destino = [&]() {
    if (!janela().Loaded()) Raise(err::kObjectUnloaded, "CrystalReportMain");
    return janela().Get("Destino");
  };
  while (CDbl(destino(), regional()) == kSemDecisao) {
    forms.WaitForEvents();  // the user thinks: no processor spent meanwhile
    RaiseExecutar("A espera de decisão");
    forms.DoEvents();
  }

  outDestino = CInt(destino(), regional());
  outNumeroVias = CInt(Variant(janela().GetControl("NumeroVias")->Text()), regional());

  RaiseExecutar("Retirar Janela");
  janela().Unload();
  m_Janela = nullptr;
  RaiseExecutar("Terminar");
}

// --- Values list -----------------------------------------------------------

void CrystalReportMain::Add_ParametrosRecordset(const std::string& Valor) {
  RaiseExecutar("Adicionar Parametro ->" + Valor);
  // The index is 16-bit: the last element may be 32767 at most.
  if (m_ParametrosRecordset.size() > kMaiorIndice16) Raise(err::kOverflow, "CrystalReportMain");
  m_ParametrosRecordset.push_back(Valor);
}

std::string CrystalReportMain::MostraLista(const std::string&) { return std::string(); }

void CrystalReportMain::pCopiarParametros(const Array& source) {
  const int32_t ultimo = source.UBound();
  if (ultimo < 0) Raise(err::kSubscriptOutOfRange, "CrystalReportMain");
  m_Parametros = std::vector<std::string>(static_cast<size_t>(ultimo) + 1);
  // A 16-bit counter: a bound past 32767 overflows before the first copy,
  // 32767 itself after the last.
  if (ultimo > kMaiorIndice16) Raise(err::kOverflow, "CrystalReportMain");
  for (int32_t i = 1; i <= ultimo; ++i) (*m_Parametros)[i] = CStr(source[i], regional());
  if (ultimo == kMaiorIndice16) Raise(err::kOverflow, "CrystalReportMain");
}

void CrystalReportMain::pCopiarParametros(const std::vector<std::string>& source) {
  const size_t ultimo = source.size() - 1;  // never empty: it starts with element 0
  m_Parametros = std::vector<std::string>(ultimo + 1);
  if (ultimo > kMaiorIndice16) Raise(err::kOverflow, "CrystalReportMain");
  for (size_t i = 1; i <= ultimo; ++i) (*m_Parametros)[i] = source[i];
  if (ultimo == kMaiorIndice16) Raise(err::kOverflow, "CrystalReportMain");
}

void CrystalReportMain::pExecutarDestino(bool& MostraMenuImpressora) {
  bool pedidosEcran = false;
  switch (in_Destino_) {
    case destino::kEcran: VisualizarEcran(pedidosEcran); break;
    case destino::kImpressora: VisualizarImpressora(MostraMenuImpressora, pedidosEcran); break;
    case destino::kPDF: VisualizarPDF(pedidosEcran); break;
    case destino::kEmail: VisualizarEmail(pedidosEcran); break;
    case destino::kExcel: VisualizarExcel(pedidosEcran); break;
    default: break;  // no output: opened and logged on only
  }
}

}  // namespace tarvonel
