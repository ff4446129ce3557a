// A report job wired to recording doubles: runtime, file system, forms,
// message boxes and field-definition library all log into one CallLog, and
// so does the job's trace ("Trace:<text>") and every message box
// ("MsgBox(<style>|<title>):<text>"), so a test sees one ordered story.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/platform.h"
#include "report/crystal_report_main.h"
#include "support/call_log.h"
#include "support/fake_messages.h"
#include "support/fake_file_system.h"
#include "support/fake_forms.h"
#include "support/fake_report_runtime.h"

namespace tarvonel::testing {

// The job with its steps and state open to tests.
class TestableJob : public CrystalReportMain {
 public:
  using CrystalReportMain::CrystalReportMain;
  using CrystalReportMain::m_Aplicacao;
  using CrystalReportMain::m_FicheiroParametros;
  using CrystalReportMain::m_Janela;
  using CrystalReportMain::m_Ordem;
  using CrystalReportMain::m_Parametros;
  using CrystalReportMain::m_TipoCampo;
  using CrystalReportMain::pAbrirFicheiroMapa;
  using CrystalReportMain::pAtribuirParametros;
  using CrystalReportMain::pAtribuirParametrosSemSerDoEcran;
  using CrystalReportMain::pExisteMapa;
  using CrystalReportMain::pIndicarBD;
  using CrystalReportMain::pIndicarBDRecordset;
  using CrystalReportMain::pLigaMapaBD;
  using CrystalReportMain::pStartCrystal;
};

inline constexpr char kTemplate[] = "/mapas/Crpt_Etiq.rpt";

class JobTest : public ::testing::Test {
 public:
  JobTest() {
    runtime.report = runtime.NewReport("Crpt_Etiq");
    runtime.Register(registry);
    files.AddFile(kTemplate);
    platform.factory = &registry;
    platform.messages = &messages;
    platform.regional = &regional;
    platform.clock = &clock;
    platform.files = &files;
    platform.forms = &forms;
    platform.fieldDefinitions = &fieldDefinitions;
    job = std::make_shared<TestableJob>(platform);
    job->AddExecutarHandler([this](Date& dataHora, std::string& descricao) {
      log.Add("Trace:" + descricao);
      traceTimes.push_back(dataHora);
    });
    job->in_Mapa(kTemplate);
    job->NomeDoMapa("Etiqueta");
  }

  // The logged entries that start with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<std::string> prefixes) const {
    return log.Only(prefixes);
  }
  std::vector<std::string> Traces() const { return log.After("Trace:"); }
  // The engine's error message for `number` with its standard description.
  static std::string EngineMessage(int32_t number, const std::string& closing) {
    return "Erro " + std::to_string(number) + "\r\n(" + StandardDescription(number) + ")\r\n" +
           closing;
  }

  CallLog log;
  LoggingMessageBoxes messages{log};
  FakeFileSystem files{log};
  FakeForms forms{log};
  FakeReportRuntime runtime{log};
  FakeFieldDefinitions fieldDefinitions{log};
  ClassRegistry registry;
  Regional regional = Regional::Portuguese();
  FixedClock clock{MakeDate(2024, 5, 15, 10, 30, 0)};
  Platform platform;
  std::shared_ptr<TestableJob> job;
  std::vector<Date> traceTimes;
};

}  // namespace tarvonel::testing
