/*
 * Tests how the job logs the report's tables on to the database. pIndicarBD walks one report's
 * tables. With VersaoCRYSTAL 0 it sets their connection properties, and with version 1 it calls
 * SetLogOnInfo. Either way each table is then tested, and a table that cannot connect gets a
 * message box while the others go on. pLigaMapaBD runs that for the main report and then opens
 * each subreport object and runs it again. An error inside one report shows the engine message and
 * ends only that report's tables. The fixture fills in the server, database, user and password and
 * points m_Mapa at the fake runtime's report.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "report/job_fixture.h"

namespace tarvonel::testing {
namespace {

using Calls = std::vector<std::string>;

class LogonTest : public JobTest {
 public:
  // These four values appear in every expected SetLogOnInfo call, in the order server, database,
  // user, password.
  LogonTest() {
    job->in_Servidor("SRV1");
    job->In_NomeBaseDados("EMP");
    job->in_UserId("sa");
    job->in_Password("pw");
    job->m_Mapa = runtime.report;
  }
  // Reads the database that the version 0 route set on a table.
  std::string InitialCatalog(const std::shared_ptr<FakeCrTable>& t) {
    return t->Property("Initial Catalog").AsString();
  }
};

TEST_F(LogonTest, MakersTablesUseTheMainDatabase) {
  struct Case {
    std::string next;
    std::string table;
    std::string database;
  } cases[] = {
      {"", "Clientes", "EMP"},
      {"   ", "Clientes", "EMP"},  // blanks name no second database
      {"EMP2", "Clientes", "EMP2"},
      {"EMP2", "OBR_Cliente", "EMP"},
      {"EMP2", "obrArtigos", "EMP"},
      {"EMP2", "Obr", "EMP"},
      {"EMP2", "ob", "EMP2"},  // shorter than the prefix: never matches
      {"EMP2", "", "EMP2"},
      {"EMP2", " obr", "EMP2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + "/" + c.next);
    // Each case starts with a report holding only its own table.
    runtime.report->database->tables->items.clear();
    auto tabela = runtime.report->AddTable(c.table);
    job->in_NomeBaseDados_Next(c.next);
    // Version 0 shows the choice in the table's Initial Catalog property, and version 1 shows it
    // in the SetLogOnInfo arguments. Both routes must agree for the same case.
    job->VersaoCRYSTAL(0);
    EXPECT_TRUE(job->pIndicarBD(runtime.report->database));
    EXPECT_EQ(InitialCatalog(tabela), c.database);
    log.Clear();
    job->VersaoCRYSTAL(1);
    EXPECT_TRUE(job->pIndicarBD(runtime.report->database));
    EXPECT_TRUE(log.Has("Table[" + c.table + "].SetLogOnInfo(SRV1," + c.database + ",sa,pw)"));
  }
}

TEST_F(LogonTest, Version85LogsOnInOneCallPerTable) {
  job->VersaoCRYSTAL(1);
  runtime.report->AddTable("Vendas");
  runtime.report->AddTable("Clientes");
  EXPECT_TRUE(job->pIndicarBD(runtime.report->database));
  // For each table, SetLogOnInfo comes immediately before TestConnectivity, and the table order
  // follows the report.
  EXPECT_EQ(Only({"Table", "Trace"}),
            (Calls{"Trace:Inicio de ligação das tabelas da base de dados as tabelas do mapa",
                   "Table[Vendas].SetLogOnInfo(SRV1,EMP,sa,pw)",
                   "Table[Vendas].TestConnectivity()",
                   "Table[Clientes].SetLogOnInfo(SRV1,EMP,sa,pw)",
                   "Table[Clientes].TestConnectivity()",
                   "Trace:Fim de ligação das tabelas da base de dados as tabelas do mapa"}));
}

TEST_F(LogonTest, TableThatCannotConnectIsReportedAndTheOthersGoOn) {
  struct Case {
    int32_t versao;
    std::string message;
  } cases[] = {
      {0, "Erro na ligação a base de dados\r\nServidor:SRV1\r\nTabela:Clientes"},
      {1, "Erro na ligação a base de dados\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    runtime.report->database->tables->items.clear();
    log.Clear();
    messages.shown.clear();
    job->VersaoCRYSTAL(c.versao);
    // The first table refuses the connection. The second is added after it, so it proves that the
    // loop goes on past a failure.
    runtime.report->AddTable("Clientes")->connects = false;
    runtime.report->AddTable("Vendas");
    // A refused table makes pIndicarBD return false while still logging the end trace. Style 16
    // with an empty title is the only message shown. Version 0 names the server and table, and
    // version 1 gives the header line only.
    EXPECT_FALSE(job->pIndicarBD(runtime.report->database));
    EXPECT_EQ(Only({"MsgBox"}), Calls{"MsgBox(16|):" + c.message});
    EXPECT_TRUE(log.Has("Table[Vendas].TestConnectivity()"));
    EXPECT_TRUE(log.Has("Trace:Fim de ligação das tabelas da base de dados as tabelas do mapa"));
  }
}

TEST_F(LogonTest, SubreportsAreWalkedAndAFailingOneDoesNotFailTheLogon) {
  runtime.report->AddTable("Clientes");
  // A text object in a section: only subreport objects should be opened, so it produces no Object
  // entry.
  runtime.report->AddObject(1, 1, "Titulo", crkind::kText);
  runtime.report->AddSubreport("Moradas", 1, 2)->AddTable("Moradas");
  // The Contactos subreport's only table refuses to connect.
  runtime.report->AddSubreport("Contactos", 3, 1)->AddTable("Contactos")->connects = false;

  // The failing subreport shows its message inside its own start and end traces, yet the whole
  // logon still reports success.
  EXPECT_TRUE(job->pLigaMapaBD());
  const std::string inicio = "Trace:Inicio de ligação das tabelas da base de dados as tabelas do mapa";
  const std::string fim = "Trace:Fim de ligação das tabelas da base de dados as tabelas do mapa";
  EXPECT_EQ(Only({"Trace", "Object", "MsgBox"}),
            (Calls{"Trace:Inicio de atribuição da base de dados ao mapa", inicio, fim,
                   "Trace:Atribuir a base de dados aos subreports",
                   "Object[Moradas].OpenSubreport()", inicio, fim,
                   "Object[Contactos].OpenSubreport()", inicio,
                   "MsgBox(16|):Erro na ligação a base de dados\r\nServidor:SRV1\r\nTabela:Contactos",
                   fim, "Trace:Fim de atribuir a base de dados aos subreports"}));
}

TEST_F(LogonTest, ErrorInsideOneReportsTablesEndsThatReportOnly) {
  auto primeira = runtime.report->AddTable("Clientes");
  // Clientes is the first table, so the refusal happens before Vendas is reached.
  primeira->properties->refuseUnknown = true;  // "Provider" is refused
  runtime.report->AddTable("Vendas");
  runtime.report->AddSubreport("Moradas")->AddTable("Moradas");

  // The error in the main report's first table shows engine error 9 with pIndicarBD in the closing
  // line. It skips Vendas entirely, yet the subreport is still logged on and pLigaMapaBD still
  // returns true.
  EXPECT_TRUE(job->pLigaMapaBD());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(9, "Na função pIndicarBD do modCrystal")});
  EXPECT_TRUE(log.Starting("Table[Vendas]").empty());
  EXPECT_TRUE(log.Has("Table[Moradas].TestConnectivity()"));
  // Only the subreport reaches its end trace, because the main report's pass stopped at the error.
  EXPECT_EQ(log.Count("Trace:Fim de ligação das tabelas da base de dados as tabelas do mapa"), 1u);
}

TEST_F(LogonTest, LogonWithoutReportOrWithFailingSubreportIsReported) {
  // With no report, pLigaMapaBD fails at once with error 91 after its first trace.
  job->m_Mapa = nullptr;
  EXPECT_FALSE(job->pLigaMapaBD());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(91, "Na função pLigaMapaBD do modCrystal")});
  EXPECT_EQ(Traces(), Calls{"Inicio de atribuição da base de dados ao mapa"});

  messages.shown.clear();
  job->m_Mapa = runtime.report;
  runtime.report->AddSubreport("Moradas");
  // A subreport object pushed straight into the first section, not made through AddSubreport,
  // fails on opening with error 438. That ends pLigaMapaBD before the subreport end trace.
  std::static_pointer_cast<FakeCrSection>(
      std::static_pointer_cast<FakeCrArea>(runtime.report->areas->items[0])->sections->items[0])
      ->objects->items.push_back(
          std::make_shared<FakeCrReportObject>(runtime.ctx, "Partido", crkind::kSubreport));
  EXPECT_FALSE(job->pLigaMapaBD());
  EXPECT_EQ(messages.shown, Calls{EngineMessage(438, "Na função pLigaMapaBD do modCrystal")});
  EXPECT_FALSE(log.Has("Trace:Fim de atribuir a base de dados aos subreports"));
}

TEST_F(LogonTest, RecordsetBindingNeedsATable) {
  // An empty RecordsetPtr is expected to end pIndicarBDRecordset with error 9.
  RecordsetPtr rs;
  EXPECT_FALSE(job->pIndicarBDRecordset(rs));
  EXPECT_EQ(messages.shown, Calls{EngineMessage(9, "Na função pIndicarBDRecordset do modCrystal")});
}

}  // namespace
}  // namespace tarvonel::testing
