// Database logon of the template and its subreports, recordset binding and
// the field definition file.
#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "report/crystal_report_main.h"
#include "report/objecto.h"

namespace tarvonel {

namespace {

// A table whose name starts with these three letters, in any case, is read from In_NomeBaseDados_
// even when a next database is set.
constexpr char kPrefixoFabricante[] = "obr";

}  // namespace

// Chooses the catalog for one table. With a blank or empty next name, every table uses
// In_NomeBaseDados_. Otherwise only tables named with the prefix do, and all others use
// in_NomeBaseDados_Next_: "OBR_Clientes" gets the main name, "Vendas" gets the next one.
std::string CrystalReportMain::pBaseDadosDaTabela(const std::string& tableName) const {
  if (text::Trim(in_NomeBaseDados_Next_).empty()) return In_NomeBaseDados_;
  // A name shorter than the prefix is compared whole, so it never matches.
  if (text::LCase(text::Left(tableName, 3)) != kPrefixoFabricante) return in_NomeBaseDados_Next_;
  return In_NomeBaseDados_;
}

// Logs on the main report's tables, then those of every subreport object found across all areas,
// sections and report objects. All collections are 1-based. Any exception, including a null
// collection or item reaching Objecto, is reported and gives false.
bool CrystalReportMain::pLigaMapaBD() {
  try {
    RaiseExecutar("Inicio de atribuição da base de dados ao mapa");
    CrReport& mapa = Objecto(m_Mapa);
    pIndicarBD(mapa.Database());
    RaiseExecutar("Atribuir a base de dados aos subreports");
    auto areas = mapa.Areas();
    for (int32_t a = 1, na = Objecto(areas).Count(); a <= na; ++a) {
      auto seccoes = Objecto(areas->Item(a)).Sections();
      for (int32_t s = 1, ns = Objecto(seccoes).Count(); s <= ns; ++s) {
        auto objectos = Objecto(seccoes->Item(s)).ReportObjects();
        for (int32_t o = 1, no = Objecto(objectos).Count(); o <= no; ++o) {
          CrReportObject& objecto = Objecto(objectos->Item(o));
          if (objecto.Kind() != crkind::kSubreport) continue;
          // A subreport is opened here only to reach its own database.
          pIndicarBD(Objecto(objecto.OpenSubreport()).Database());
        }
      }
    }
    RaiseExecutar("Fim de atribuir a base de dados aos subreports");
    return true;
  } catch (...) {
    ReportCurrentError("Na função pLigaMapaBD do modCrystal");
    return false;
  }
}

// Logs on every table of the given database, each with the catalog that pBaseDadosDaTabela picks
// for its name.
bool CrystalReportMain::pIndicarBD(const std::shared_ptr<CrDatabase>& database) {
  try {
    RaiseExecutar("Inicio de ligação das tabelas da base de dados as tabelas do mapa");
    bool ligou = true;
    auto tabelas = Objecto(database).Tables();
    for (int32_t t = 1, nt = Objecto(tabelas).Count(); t <= nt; ++t) {
      CrDatabaseTable& tabela = Objecto(tabelas->Item(t));
      const std::string baseDados = pBaseDadosDaTabela(tabela.Name());
      std::shared_ptr<CrConnectionProperties> propriedades;
      // A non-zero runtime version takes the logon call. Version 0 writes OLE DB connection
      // properties on the table instead.
      if (VersaoCRYSTAL_ != 0) {
        tabela.SetLogOnInfo(in_Servidor_, baseDados, in_UserId_, in_Password_);
      } else {
        propriedades = tabela.ConnectionProperties();
        auto escreve = [&](const char* nome, const std::string& valor) {
          Objecto(Objecto(propriedades).Item(nome)).Value(Variant(valor));
        };
        escreve("Provider", "SQLOLEDB");
        escreve("Data Source", in_Servidor_);
        escreve("User ID", in_UserId_);
        escreve("Password", in_Password_);
        escreve("Initial Catalog", baseDados);
      }
      // A failed test does not stop the loop: every table is tried, a critical box is shown for
      // each failure, and the result becomes false.
      if (!tabela.TestConnectivity()) {
        std::string texto = "Erro na ligação a base de dados\r\n";
        // Only version 0 has a properties object to read the server from; on other versions
        // propriedades stays empty and the text names no server.
        if (VersaoCRYSTAL_ == 0) {
          texto += "Servidor:" +
                   CStr(Objecto(Objecto(propriedades).Item("Data Source")).Value(), regional()) +
                   "\r\nTabela:" + tabela.Name();
        }
        messages().Show(texto, msgbox::kCritical | msgbox::kOkOnly, std::string());
        ligou = false;
      }
    }
    RaiseExecutar("Fim de ligação das tabelas da base de dados as tabelas do mapa");
    return ligou;
  } catch (...) {
    ReportCurrentError("Na função pIndicarBD do modCrystal");
    return false;
  }
}

// Binds the recordset to the first table of the main report only, as its private data.
bool CrystalReportMain::pIndicarBDRecordset(RecordsetPtr& rs) {
  try {
    RaiseExecutar("Ligar o mapa a base de dados");
    auto tabelas = Objecto(Objecto(m_Mapa).Database()).Tables();
    Objecto(Objecto(tabelas).Item(1)).SetPrivateData(kPrivateDataRecordset, rs);
    return true;
  } catch (...) {
    ReportCurrentError("Na função pIndicarBDRecordset do modCrystal");
    return false;
  }
}

// True only when creating the field definition file returns 1; any exception is reported and gives
// false.
bool CrystalReportMain::CriarFicheioTTX(RecordsetPtr& rs, std::string& NomeFicheiro) {
  try {
    // The path goes in the system's file-name encoding (UTF-8 here), which
    // is what the library opens files with.
    return Need(platform_.fieldDefinitions).CreateFieldDefFile(rs, NomeFicheiro, true) == 1;
  } catch (...) {
    ReportCurrentError("Na função CriarFicheioTTX do CrystalTools");
    return false;
  }
}

}  // namespace tarvonel
