// The prompt window builder: one row of controls per parameter on the
// caller's window, created from the element 0 of its control arrays, filled
// from the template's defaults, the in_Pedidos text or the parameter file.
#include <optional>
#include <string>
#include <vector>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/crystal_report_main.h"
#include "report/objecto.h"
#include "report/crystal_report_sort.h"
#include "report/parameter_file.h"
#include "report/split_text.h"

namespace tarvonel {

namespace {

// Row layout spacing: each row's top is the previous reference top plus kPassoLinha and
// kEspacoLinha, so the first row starts at 0 + 350 + 50 = 400. The three margins pad the frame
// below the last row, the button frame below the frame, and the window below the buttons.
constexpr int32_t kPassoLinha = 350;
constexpr int32_t kEspacoLinha = 50;
constexpr int32_t kMargemFrame = 400;
constexpr int32_t kEspacoBotoes = 240;
constexpr int32_t kMargemJanela = 360;

enum class TipoLinha { Caixa, Data, EscolhaMultipla, Escolha, Texto };

// The checks run in this order, so a boolean or date parameter gets a check box or date picker
// even when it allows multiple values or has defaults. A multi-value parameter gets a multi-choice
// list even with no defaults, and only a single-value parameter with defaults gets a combo.
TipoLinha TipoDaLinha(CrParameterField& campo) {
  const int16_t tipo = campo.ValueType();
  if (tipo == crvalue::kBoolean) return TipoLinha::Caixa;
  if (tipo == crvalue::kDate || tipo == crvalue::kDateTime) return TipoLinha::Data;
  if (campo.EnableMultipleValues()) return TipoLinha::EscolhaMultipla;
  if (campo.NumberOfDefaultValues() > 0) return TipoLinha::Escolha;
  return TipoLinha::Texto;
}

}  // namespace

// Builds one row per parameter in prompt order and records in m_Ordem and m_TipoCampo which
// parameter and which control kind row k holds. pAtribuirParametros later reads the same controls
// by index k, so it needs these two lists as left here. Errors are reported rather than thrown,
// and the window may then be only partly built.
void CrystalReportMain::pCriaCamposEcran() {
  try {
    // Looked up at each use: window code run by DoEvents may drop it.
    auto janela = [this]() -> Form& { return Objecto(m_Janela); };

    RaiseExecutar("Inicio criação da Janela de Pedidos");
    auto campos = Objecto(m_Mapa).ParameterFields();
    const int32_t total = Objecto(campos).Count();
    std::vector<std::string> prompts(static_cast<size_t>(total) + 1);
    m_Ordem.assign(static_cast<size_t>(total) + 1, 0);
    for (int32_t k = 1; k <= total; ++k) prompts[k] = Objecto(campos->Item(k)).Prompt();
    CrystalReportSort().OrdenaTextos(prompts, m_Ordem);
    m_TipoCampo.assign(static_cast<size_t>(total) + 1, std::string());

    // A line is read for every row, whatever its kind, so the file's lines stay paired with rows
    // in sorted order. A file with fewer lines than rows raises the past-end error through
    // ReadLine.
    std::optional<ParameterFile> ficheiro;
    if (!m_FicheiroParametros.empty()) ficheiro.emplace(m_FicheiroParametros);

    // Non-blank in_Pedidos replaces m_Parametros with its "|" pieces; for example "A|B" gives two
    // pieces. The rows are then filled from those pieces and locked.
    const bool comPedidos = !text::Trim(in_Pedidos()).empty();
    if (comPedidos) m_Parametros = SplitText(in_Pedidos(), "|");

    int32_t y = 0;  // reference top of the previous row
    for (int32_t k = 1; k <= total; ++k) {
      const auto indice = static_cast<int16_t>(k);
      // m_Ordem[k] is the index of the parameter at sorted position k.
      CrParameterField& parametro = Objecto(campos->Item(m_Ordem[k]));
      const std::string linha = ficheiro ? ficheiro->ReadLine() : std::string();
      auto criar = [&](const char* nome) { return janela().GetControlArray(nome)->Load(indice); };

      const TipoLinha tipo = TipoDaLinha(parametro);
      ControlPtr rotulo;
      ControlPtr campo;
      switch (tipo) {
        case TipoLinha::Caixa:
          campo = criar("chkCampo");
          break;
        case TipoLinha::Data:
          rotulo = criar("lblCampo");
          campo = criar("dtCampo");
          m_TipoCampo[k] = "D";
          break;
        case TipoLinha::EscolhaMultipla:
          rotulo = criar("lblCampo");
          campo = criar("EscolhaMultipla");
          m_TipoCampo[k] = "L";
          break;
        case TipoLinha::Escolha:
          rotulo = criar("lblCampo");
          campo = criar("Combo");
          m_TipoCampo[k] = "C";
          break;
        case TipoLinha::Texto:
          rotulo = criar("lblCampo");
          campo = criar("txtCampo");
          m_TipoCampo[k] = "T";
          break;
      }

      // The first two characters of a prompt are its ordering key.
      (rotulo ? rotulo : campo)->Caption(text::Mid(prompts[k], 3));
      // Rows tab in order 0 to total - 1, and the buttons continue from total below.
      campo->TabIndex(static_cast<int16_t>(k - 1));

      const int32_t topo = y + kPassoLinha + kEspacoLinha;
      for (const ControlPtr& c : {rotulo, campo}) {
        if (c == nullptr) continue;
        c->Top(topo);
        c->Visible(true);
        c->ZOrder(0);
      }

      // y becomes the reference top for the next row. A multi-choice list is tripled in height and
      // y moves two of its old heights down. For example, top 400 and height 300 give y 1000, a
      // list 900 high, and the next row at 1400.
      switch (tipo) {
        case TipoLinha::Texto:
          y = rotulo->Top();
          break;
        case TipoLinha::EscolhaMultipla: {
          const int32_t altura = campo->Height();
          y = campo->Top() + 2 * altura;
          campo->Height(3 * altura);
          break;
        }
        default:
          y = campo->Top();
          break;
      }

      switch (tipo) {
        case TipoLinha::Caixa:
          // The box is ticked only when the first default converts to true, and only a ticked box
          // is locked when values came from in_Pedidos.
          if (parametro.NumberOfDefaultValues() > 0) {
            const Variant defeito = parametro.GetNthDefaultValue(1);
            if (!defeito.IsNull() && CBool(defeito, regional())) {
              campo->Value(Variant(kChecked));
              campo->Enabled(!comPedidos);
            }
          }
          break;
        case TipoLinha::Data:
          if (parametro.NumberOfDefaultValues() > 0) {
            const Variant defeito = parametro.GetNthDefaultValue(1);
            // A null first default goes to the picker unchanged. The file line is used only when
            // the parameter has no default.
            campo->Value(defeito.IsNull() ? defeito : Variant(CDate(defeito, regional())));
          } else if (!text::Trim(linha).empty()) {
            campo->Value(Variant(pDataDefeitoData(linha)));
          }
          campo->Enabled(!comPedidos);
          break;
        case TipoLinha::EscolhaMultipla:
        case TipoLinha::Escolha: {
          const int16_t valores = parametro.NumberOfDefaultValues();
          if (valores <= 0) break;  // a multi-choice row without defaults stays as created
          campo->Clear();
          for (int16_t n = 1; n <= valores; ++n) {
            // DoEvents lets window events run between items while a long default list is filled.
            Need(platform_.forms).DoEvents();
            campo->AddItem(CStr(parametro.GetNthDefaultValue(n), regional()));
          }
          // Selects the first default, so the row always starts with a value.
          campo->ListIndex(0);
          break;
        }
        case TipoLinha::Texto:
          if (comPedidos) {
            // Row k takes piece k - 1: the window counts from the first piece.
            const size_t peca = static_cast<size_t>(k - 1);
            // Fewer pieces than the text row needs raises a subscript error, which is caught and
            // reported below.
            if (peca >= m_Parametros->size()) Raise(err::kSubscriptOutOfRange, "CrystalReportMain");
            campo->Text((*m_Parametros)[peca]);
            // Hidden and disabled, the row still holds its text for pAtribuirParametros, which
            // reads txtCampo.
            rotulo->Visible(false);
            campo->Visible(false);
            campo->Enabled(false);
          } else {
            // A Lista control is created only for text rows without in_Pedidos. Its Tag holds what
            // pExtrairLista returns for the file line, and it is shown only when that is
            // non-blank.
            ControlPtr lista = criar("Lista");
            lista->Top(topo);
            lista->ZOrder(0);
            if (!text::Trim(linha).empty()) {
              campo->Text(pValorDefeito(linha));
              campo->Enabled(true);
              campo->Visible(true);
            }
            lista->Tag(pExtrairLista(linha));
            if (!text::Trim(lista->Tag()).empty()) lista->Visible(true);
          }
          break;
      }
    }

    // The frame ends 400 below the last reference top, and the window is sized to end 360 below
    // the button frame.
    ControlPtr frame = janela().GetControl("Frame");
    frame->Height(y + kMargemFrame);
    frame->Visible(true);
    ControlPtr botoes = janela().GetControl("FrameBotoes");
    botoes->Top(frame->Top() + frame->Height() + kEspacoBotoes);
    botoes->Visible(true);

    // The five buttons follow the rows in tab order, taking total to total + 4.
    int16_t tab = static_cast<int16_t>(total);
    for (const char* botao : {"botao_ecran", "Botao_Impressora", "botao_conf", "Botao_pdf", "Botao_Sair"})
      janela().GetControl(botao)->TabIndex(tab++);

    janela().Height(botoes->Top() + botoes->Height() + kMargemJanela);
    janela().Refresh();
    const std::string titulo = Objecto(m_Mapa).ReportTitle();
    // A blank report title leaves the window's own caption.
    if (!text::Trim(titulo).empty()) janela().Caption(titulo);

    // Drops the file text; the file itself was closed once it had been read at construction.
    ficheiro.reset();
    RaiseExecutar("Fim criação da Janela de Pedidos");
  } catch (...) {
    ReportCurrentError("Na função pCriaCamposEcran do fPedidos");
  }
}

}  // namespace tarvonel
