// Parameter assignment: from the values list and from the prompt window.
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/crystal_report_main.h"
#include "report/objecto.h"
#include "report/crystal_report_sort.h"
#include "report/split_text.h"

namespace tarvonel {

namespace {

template <class T>
const T& Elemento(const std::vector<T>& items, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    Raise(err::kSubscriptOutOfRange, "CrystalReportMain");
  return items[static_cast<size_t>(index)];
}

// A number value: blank text is 0, anything else a number in the regional
// format (error 13 when it is not one).
Variant Numero(const std::string& valor, const Regional& regional, Variant zero) {
  if (text::Trim(valor).empty()) return zero;
  return Variant(CDbl(Variant(valor), regional));
}

Date SoDia(const Date& data) {
  const DateParts partes = SplitDate(data);
  return MakeDate(partes.year, partes.month, partes.day);
}

// One value of the list route, by the parameter's type.
Variant Valor(int16_t tipo, const std::string& valor, const Regional& regional) {
  switch (tipo) {
    case crvalue::kBoolean: return Variant(valor == "Verdadeiro");
    case crvalue::kNumber:
    case crvalue::kCurrency: return Numero(valor, regional, Variant(0.0));
    case crvalue::kDate:
    case crvalue::kDateTime: return Variant(SoDia(CDate(Variant(valor), regional)));
    default: return Variant(valor);
  }
}

}  // namespace

bool CrystalReportMain::pAtribuirParametrosSemSerDoEcran() {
  try {
    RaiseExecutar("Inicio de atribuição de parametros recebidos");
    auto campos = Objecto(m_Mapa).ParameterFields();
    const int32_t total = Objecto(campos).Count();
    std::vector<std::string> prompts(static_cast<size_t>(total) + 1);
    m_Ordem.assign(static_cast<size_t>(total) + 1, 0);
    for (int32_t k = 1; k <= total; ++k) prompts[k] = Objecto(campos->Item(k)).Prompt();
    CrystalReportSort().OrdenaTextos(prompts, m_Ordem);

    if (total > 0) {
      // A list that was never filled has no bounds at all.
      if (!m_Parametros) Raise(err::kSubscriptOutOfRange, "CrystalReportMain");
      if (static_cast<int64_t>(m_Parametros->size()) - 1 < total) {
        messages().Show("O número de parametros passados é inferior ao número de parametros do mapa",
                        msgbox::kOkOnly | msgbox::kCritical, "Erro!!");
        return false;
      }
    }

    for (int32_t k = 1; k <= total; ++k) {
      CrParameterField& campo = Objecto(campos->Item(Elemento(m_Ordem, k)));
      const std::string& valor = Elemento(*m_Parametros, k);
      if (campo.EnableMultipleValues()) {
        // "|" separates the values of a multi-value parameter of any type,
        // each converted by the type; all of them before the first is given,
        // so that a value that is not one leaves the parameter as it was.
        std::vector<Variant> valores;
        if (!valor.empty())
          for (const std::string& parte : SplitText(valor, "|")) valores.push_back(Valor(campo.ValueType(), parte, regional()));
        campo.ClearCurrentValueAndRange();
        for (const Variant& v : valores) campo.AddCurrentValue(v);
        continue;
      }
      switch (campo.ValueType()) {
        case crvalue::kBoolean:
          campo.AddCurrentValue(Variant(valor == "Verdadeiro"));
          break;
        case crvalue::kNumber:
        case crvalue::kCurrency:  // an amount is a number, not a date
          campo.AddCurrentValue(Numero(valor, regional(), Variant(0.0)));
          break;
        case crvalue::kString:
          campo.ClearCurrentValueAndRange();
          // A single value keeps its whole text, "|" included.
          if (!valor.empty()) campo.AddCurrentValue(Variant(valor));
          break;
        case crvalue::kDate:
        case crvalue::kDateTime:
          campo.AddCurrentValue(Variant(SoDia(CDate(Variant(valor), regional()))));
          break;
        default:
          campo.AddCurrentValue(Variant(valor));
          break;
      }
    }
    RaiseExecutar("Fim de atribuição de parametros recebidos");
    return true;
  } catch (...) {
    ReportCurrentError("Na função pAtribuirParametrosSemSerDoEcran do modCrystal");
    return false;
  }
}

bool CrystalReportMain::pAtribuirParametros() {
  try {
    RaiseExecutar("Inicio da atribuição de parametros ao mapa");
    auto campos = Objecto(m_Mapa).ParameterFields();
    const int32_t total = Objecto(campos).Count();
    for (int32_t k = 1; k <= total; ++k) {
      CrParameterField& campo = Objecto(campos->Item(Elemento(m_Ordem, k)));
      Form& janela = Objecto(JanelaParametros_);
      const auto linha = static_cast<int16_t>(k);
      const int16_t tipo = campo.ValueType();
      if (tipo == crvalue::kBoolean) {
        const Variant marcado = janela.Element("chkCampo", linha)->Value();
        campo.AddCurrentValue(Variant(CLng(marcado, regional()) == kChecked));
      } else if (tipo == crvalue::kDate || tipo == crvalue::kDateTime) {
        ControlPtr data = janela.Element("dtCampo", linha);
        campo.AddCurrentValue(Variant(MakeDate(data->Year(), data->Month(), data->Day())));
      } else {
        // Number and currency rows are text, choice or multi-choice rows
        // (the window builds a list for a parameter with default values):
        // their texts are converted as numbers.
        const bool montante = tipo == crvalue::kNumber || tipo == crvalue::kCurrency;
        auto valor = [&](const std::string& texto) {
          return montante ? Numero(texto, regional(), Variant(int16_t{0})) : Variant(texto);
        };
        const std::string& tipoLinha = Elemento(m_TipoCampo, k);
        if (tipoLinha == "L") {
          ControlPtr lista = janela.Element("EscolhaMultipla", linha);
          campo.ClearCurrentValueAndRange();
          for (int16_t j = 0, n = lista->ListCount(); j < n; ++j) {
            if (!lista->Selected(j)) continue;
            lista->ListIndex(j);
            campo.AddCurrentValue(valor(lista->Text()));
          }
        } else if (tipoLinha == "C") {
          campo.AddCurrentValue(valor(janela.Element("Combo", linha)->Text()));
        } else {
          campo.AddCurrentValue(valor(janela.Element("txtCampo", linha)->Text()));
        }
      }
    }
    RaiseExecutar("Fim da atribuição de parametros ao mapa");
    return true;
  } catch (...) {
    ReportCurrentError("Na função pAtribuirParametros do clCristal2011");
    return false;
  }
}

}  // namespace tarvonel
