// Parameter value macros: what one line of the parameter file gives a row of
// the prompt window (literal text, fn{...} expressions with row references,
// keywords and queries, fl[...] pick-list queries, date keywords).
#include <cstdint>
#include <functional>
#include <string>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/crystal_report_main.h"

namespace tarvonel {

namespace {

using ValorDaLinha = std::function<std::string(int16_t linha)>;

// Two characters of a reference read as an integer (blanks around the
// digits allowed); error 13 when they are not a number.
int16_t Numero(const std::string& texto, size_t inicio, const Regional& regional) {
  return CInt(Variant(text::Mid(texto, inicio, 2)), regional);
}

// Counts must not be negative, as for the classic Left, Right and Mid.
size_t Contagem(int16_t valor) {
  if (valor < 0) Raise(err::kInvalidCall, "CrystalReportMain");
  return static_cast<size_t>(valor);
}

// Whether character `posicao` stands inside a quoted SQL string literal: an
// odd number of single quotes before it (a doubled quote counts twice).
bool DentroDeLiteral(const std::string& texto, size_t posicao) {
  const std::string antes = text::Left(texto, posicao - 1);
  size_t aspas = 0;
  for (char c : antes)
    if (c == '\'') ++aspas;
  return aspas % 2 == 1;
}

// The replacement loop of Substitui. With `sql` the values that land inside a
// quoted literal have their single quotes doubled, so they stay data.
std::string Substituir(std::string texto, bool sql, const ValorDaLinha& valorDaLinha,
                       const Regional& regional) {
  int feitas = 0;
  for (size_t p; (p = text::InStr(1, texto, "@")) != 0;) {
    if (feitas == CrystalReportMain::kMaximoSubstituicoes)
      Raise(CrystalReportMain::kErroSubstituicoes,
            "Demasiadas substituições de referências de linhas (mais de " +
                std::to_string(CrystalReportMain::kMaximoSubstituicoes) +
                "): um valor de linha reproduz uma referência",
            "CrystalReportMain.Substitui");
    const int16_t linha = Numero(texto, p + 1, regional);
    const std::string operacao = text::Mid(texto, p + 3, 1);
    const int16_t a = Numero(texto, p + 4, regional);
    const int16_t b = Numero(texto, p + 6, regional);

    const std::string valor = valorDaLinha(linha);
    std::string troca;
    if (operacao == "L") {
      troca = text::Left(valor, Contagem(a));
    } else if (operacao == "R") {
      troca = text::Right(valor, Contagem(a));
    } else if (operacao == "M") {
      if (a < 1) Raise(err::kInvalidCall, "CrystalReportMain");
      troca = text::Mid(valor, static_cast<size_t>(a), Contagem(b));
    } else {
      troca = valor;
    }
    if (sql && DentroDeLiteral(texto, p)) troca = text::Replace(troca, "'", "''");

    texto = text::Left(texto, p - 1) + troca + text::Mid(texto, p + 8);
    ++feitas;
  }
  return texto;
}

}  // namespace

std::string CrystalReportMain::Substitui(const std::string& expressao) {
  return Substituir(expressao, false, [this](int16_t n) { return pValorDaLinha(n); }, regional());
}

// The value of row n of the prompt window, read by its row kind.
std::string CrystalReportMain::pValorDaLinha(int16_t n) {
  if (n < 0 || static_cast<size_t>(n) >= m_TipoCampo.size())
    Raise(err::kSubscriptOutOfRange, "CrystalReportMain");
  if (JanelaParametros() == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  Form& janela = *JanelaParametros();
  const std::string& tipo = m_TipoCampo[static_cast<size_t>(n)];
  if (tipo == "C") return janela.Element("Combo", n)->Text();
  if (tipo == "D") return CStr(janela.Element("dtCampo", n)->Value(), regional());
  return janela.Element("txtCampo", n)->Text();
}

Date CrystalReportMain::pAgora() {
  Clock& clock = platform_.clock != nullptr ? *platform_.clock : systemClock_;
  return clock.Now();
}

std::string CrystalReportMain::pValorDefeito(const std::string& line) {
  const std::string minusculas = text::LCase(line);
  if (text::InStr(1, minusculas, "fl[") == 0 && text::InStr(1, minusculas, "fn{") == 0) return line;

  const std::string funcao = pExtrairFuncao(line);
  if (text::Trim(funcao).empty()) return std::string();
  const std::string expressao = Substitui(funcao);

  if (text::Left(expressao, 1) == "=") return text::Mid(expressao, 2);
  if (expressao == "ANOCORRENTE" || expressao == "MESCORRENTE" || expressao == "DIACORRENTE") {
    const DateParts hoje = SplitDate(pAgora());
    if (expressao == "ANOCORRENTE") return std::to_string(hoje.year);
    if (expressao == "MESCORRENTE") return std::to_string(hoje.month);
    return std::to_string(hoje.day);
  }

  // A query: row values inside its string literals are data, not SQL.
  const std::string consulta =
      Substituir(funcao, true, [this](int16_t n) { return pValorDaLinha(n); }, regional());
  if (in_bd() == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  RecordsetPtr rs;
  in_bd()->ExecutarConsulta(std::string(), consulta, rs, true, 0);
  if (rs == nullptr) Raise(err::kObjectNotSet, "CrystalReportMain");
  Variant valor;
  try {
    valor = rs->Value(0);
  } catch (...) {
    try {
      rs->Close();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
  rs->Close();
  return valor.IsNull() ? std::string() : CStr(valor, regional());
}

std::string CrystalReportMain::pExtrairFuncao(const std::string& line) {
  try {
    const size_t a = text::InStr(1, line, "fn{", true);
    if (a == 0) return std::string();
    const size_t c = text::InStr(a, line, "}");
    if (c == 0) return std::string();
    return text::Mid(line, a + 3, c - a - 3);
  } catch (...) {
    return std::string();
  }
}

std::string CrystalReportMain::pExtrairLista(const std::string& line) {
  try {
    const size_t a = text::InStr(1, line, "fl[", true);
    if (a == 0) return std::string();
    const std::string resto = text::Trim(text::Mid(line, a + 3));
    if (resto.empty()) return std::string();
    return text::Left(resto, text::Len(resto) - 1);
  } catch (...) {
    return std::string();
  }
}

std::string CrystalReportMain::pDataDefeito(const std::string& line) {
  const std::string chave = text::UCase(text::Trim(line));
  const Date agora = pAgora();
  if (chave.empty() || chave == "DATAHOJE") return CStr(Variant(agora), regional());

  const DateParts hoje = SplitDate(agora);
  const std::string mes = std::to_string(hoje.month);
  const std::string ano = std::to_string(hoje.year);
  if (chave == "PRIMEIRODIAMES") return "01-" + mes + "-" + ano;
  if (chave == "ULTIMODIAMES") {
    int ultimo = 31;
    if (hoje.month == 4 || hoje.month == 6 || hoje.month == 9 || hoje.month == 11) ultimo = 30;
    if (hoje.month == 2) ultimo = 28;  // 28 in every year, leap years included
    return std::to_string(ultimo) + "-" + mes + "-" + ano;
  }
  if (chave == "PRIMEIRODIAANO") return "01-01-" + ano;
  if (chave == "ULTIMODIAANO") return "31-12-" + ano;
  return line;
}

}  // namespace tarvonel
