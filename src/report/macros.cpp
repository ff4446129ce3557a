// Parameter value macros: what one line of the parameter file gives a row of
// the prompt window (literal text, fn{...} expressions with row references,
// keywords and queries, fl[...] pick-list queries, date keywords).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/crystal_report_main.h"

namespace tarvonel {

namespace {

using ValorDaLinha = std::function<std::string(int16_t linha)>;

// Length of a row reference after its "@", in characters: row, operation,
// two numbers.
constexpr size_t kTamanhoReferencia = 7;

// Two characters of a reference read as an integer: digits with an optional
// sign, blanks allowed around them. Nothing when they are not one.
std::optional<int16_t> Numero(std::string_view campo) {
  while (!campo.empty() && campo.front() == ' ') campo.remove_prefix(1);
  while (!campo.empty() && campo.back() == ' ') campo.remove_suffix(1);
  bool negativo = false;
  if (!campo.empty() && (campo.front() == '-' || campo.front() == '+')) {
    negativo = campo.front() == '-';
    campo.remove_prefix(1);
  }
  if (campo.empty()) return std::nullopt;
  int16_t valor = 0;
  for (char c : campo) {
    if (c < '0' || c > '9') return std::nullopt;
    valor = static_cast<int16_t>(valor * 10 + (c - '0'));
  }
  return negativo ? static_cast<int16_t>(-valor) : valor;
}

// Counts must not be negative, as for the classic Left, Right and Mid.
size_t Contagem(int16_t valor) {
  if (valor < 0) Raise(err::kInvalidCall, "CrystalReportMain");
  return static_cast<size_t>(valor);
}

// The replacement loop of Substitui, one pass from left to right: the
// values put in are not read again, so a value holding "@" (an e-mail
// address) stays as it is. With `sql` the values that land inside a quoted
// literal of the expression (after an odd number of single quotes; a doubled
// quote counts twice) have their single quotes doubled, so they stay data.
std::string Substituir(const std::string& texto, bool sql, const ValorDaLinha& valorDaLinha) {
  std::string resultado;
  size_t desde = 0;  // first byte not yet copied
  size_t aspas = 0;  // single quotes before `desde`
  for (size_t p; (p = texto.find('@', desde)) != std::string::npos;) {
    aspas += static_cast<size_t>(std::count(texto.begin() + desde, texto.begin() + p, '\''));
    // The characters after the "@" (a character may take several bytes).
    std::string_view partes[kTamanhoReferencia];
    size_t q = p + 1, lidos = 0;
    for (; lidos < kTamanhoReferencia && q < texto.size(); ++lidos) {
      const size_t inicio = q;
      text::DecodeUtf8(texto, q);
      partes[lidos] = std::string_view(texto).substr(inicio, q - inicio);
    }
    auto par = [&](size_t i) { return std::string(partes[i]) + std::string(partes[i + 1]); };
    const std::optional<int16_t> linha = lidos == kTamanhoReferencia ? Numero(par(0)) : std::nullopt;
    const std::optional<int16_t> a = linha ? Numero(par(3)) : std::nullopt;
    const std::optional<int16_t> b = a ? Numero(par(5)) : std::nullopt;
    if (!b) {
      // Not a reference: the "@" is text.
      resultado.append(texto, desde, p + 1 - desde);
      desde = p + 1;
      continue;
    }

    const std::string valor = valorDaLinha(*linha);
    const std::string_view operacao = partes[2];
    std::string troca;
    if (operacao == "L") {
      troca = text::Left(valor, Contagem(*a));
    } else if (operacao == "R") {
      troca = text::Right(valor, Contagem(*a));
    } else if (operacao == "M") {
      if (*a < 1) Raise(err::kInvalidCall, "CrystalReportMain");
      troca = text::Mid(valor, static_cast<size_t>(*a), Contagem(*b));
    } else {
      troca = valor;
    }
    if (sql && aspas % 2 == 1) troca = text::Replace(troca, "'", "''");

    resultado.append(texto, desde, p - desde);
    resultado += troca;
    aspas += static_cast<size_t>(std::count(texto.begin() + p, texto.begin() + q, '\''));
    desde = q;
  }
  return resultado.append(texto, desde, std::string::npos);
}

struct Dia {
  int ano, mes, dia;
  bool mesComDoisDigitos = false;  // as the year keywords write it ("01-01-2024")
};

// The day a date keyword names in the month or year of `agora`; nothing
// for any other key.
std::optional<Dia> DiaDaPalavraChave(const std::string& chave, Date agora) {
  if (chave != "PRIMEIRODIAMES" && chave != "ULTIMODIAMES" && chave != "PRIMEIRODIAANO" &&
      chave != "ULTIMODIAANO")
    return std::nullopt;
  const DateParts hoje = SplitDate(agora);
  if (chave == "PRIMEIRODIAMES") return Dia{hoje.year, hoje.month, 1};
  if (chave == "ULTIMODIAMES") return Dia{hoje.year, hoje.month, DaysInMonth(hoje.year, hoje.month)};
  if (chave == "PRIMEIRODIAANO") return Dia{hoje.year, 1, 1, true};
  return Dia{hoje.year, 12, 31, true};
}

// A keyword's day as text in the user's date order, written as the keywords
// always wrote it: the day in two digits, the month of the month keywords
// without a leading zero, the year in four ("01-5-2024", "01-01-2024" in
// day-month-year order).
std::string TextoDoDia(const Dia& d, const Regional& regional) {
  char dia[8], mes[8], ano[8];
  std::snprintf(dia, sizeof dia, "%02d", d.dia);
  std::snprintf(mes, sizeof mes, d.mesComDoisDigitos ? "%02d" : "%d", d.mes);
  std::snprintf(ano, sizeof ano, "%04d", d.ano);
  const std::string& s = regional.dateSeparator;
  switch (regional.dateOrder) {
    case DateOrder::MonthDayYear: return mes + s + dia + s + ano;
    case DateOrder::YearMonthDay: return ano + s + mes + s + dia;
    default: return dia + s + mes + s + ano;
  }
}

}  // namespace

std::string CrystalReportMain::Substitui(const std::string& expressao) {
  return Substituir(expressao, false, [this](int16_t n) { return pValorDaLinha(n); });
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
      Substituir(funcao, true, [this](int16_t n) { return pValorDaLinha(n); });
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
  if (const auto dia = DiaDaPalavraChave(chave, agora)) return TextoDoDia(*dia, regional());
  return line;
}

Date CrystalReportMain::pDataDefeitoData(const std::string& line) {
  const std::string chave = text::UCase(text::Trim(line));
  const Date agora = pAgora();
  if (chave.empty() || chave == "DATAHOJE") return agora;
  if (const auto dia = DiaDaPalavraChave(chave, agora)) return MakeDate(dia->ano, dia->mes, dia->dia);
  return CDate(Variant(line), regional());
}

}  // namespace tarvonel
