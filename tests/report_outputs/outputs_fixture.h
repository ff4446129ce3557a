// A report job with an open report, wired to recording doubles for the
// outputs: runtime, printers, viewer toolkit, save dialog, file system,
// window events and message boxes all log into one CallLog, and so do the
// job's trace ("Trace:<text>") and every message box
// ("MsgBox(<style>|<title>):<text>").
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "report/crystal_report_main.h"
#include "report/viewer_form.h"
#include "support/call_log.h"
#include "support/fake_messages.h"
#include "support/fake_file_system.h"
#include "support/fake_forms.h"
#include "support/fake_printers.h"
#include "support/fake_report_runtime.h"
#include "support/fake_save_dialog.h"
#include "support/fake_viewer.h"

namespace tarvonel::testing {

class OutputsJob : public CrystalReportMain {
 public:
  using CrystalReportMain::CrystalReportMain;
  using CrystalReportMain::m_Parametros;
  using CrystalReportMain::pEscolheFicheiroExcel;
  using CrystalReportMain::pEscolheFicheiroPDF;
};

// The report as the runtime exports it to a file: the file appears whole or
// not at all. The export writes "<target>.part" beside the target and renames
// it over the target on success; on failure it removes the temporary file.
// `contents` stands for what each file holds.
class AtomicExportReport : public FakeCrReport {
 public:
  AtomicExportReport(FakeRuntimeContext ctx, FakeFileSystem& files)
      : FakeCrReport(ctx, "Mapa"), ctx_(ctx), files_(files) {}

  void Export(bool promptUser) override {
    const std::string target = exportOptions->DiskFileName_;
    if (target.empty()) {
      FakeCrReport::Export(promptUser);
      return;
    }
    const std::string temp = target + ".part";
    ctx_.Call("Runtime.WriteTemp(" + temp + ")");
    files_.AddFile(temp);
    contents[temp] = "exported";
    try {
      FakeCrReport::Export(promptUser);
    } catch (...) {
      ctx_.Call("Runtime.RemoveTemp(" + temp + ")");
      files_.entries.erase(temp);
      contents.erase(temp);
      throw;
    }
    ctx_.Call("Runtime.Rename(" + temp + "," + target + ")");
    files_.entries.erase(temp);
    files_.AddFile(target);
    contents[target] = contents[temp];
    contents.erase(temp);
  }

  std::map<std::string, std::string> contents;

 private:
  FakeRuntimeContext ctx_;
  FakeFileSystem& files_;
};

class OutputsTest : public ::testing::Test {
 public:
  OutputsTest() {
    runtime.ctx.logReads = true;
    report = std::make_shared<AtomicExportReport>(runtime.ctx, files);
    runtime.report = report;
    runtime.Register(registry);
    dialogs.Register(registry);
    platform.factory = &registry;
    platform.messages = &messages;
    platform.regional = &regional;
    platform.clock = &clock;
    platform.files = &files;
    platform.forms = &forms;
    platform.printers = &printers;
    platform.viewers = &viewers;
    job = std::make_shared<OutputsJob>(platform);
    job->AddExecutarHandler(
        [this](Date&, std::string& descricao) { log.Add("Trace:" + descricao); });
    // As the run leaves it before an output: the report open, one value.
    job->m_Mapa = report;
    job->m_Parametros = std::vector<std::string>{"", "C001"};
    report->AddParameter("01Cliente", crvalue::kString);
  }

  // The application's end closes every window still open; a modeless
  // preview holds its job until then.
  void TearDown() override {
    for (auto& window : viewers.windows)
      if (window->loaded) window->CloseByUser();
  }

  // The logged entries that start with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<std::string> prefixes) const {
    return log.Only(prefixes);
  }
  std::vector<std::string> Traces() const { return log.After("Trace:"); }
  // The engine's error message for `error`.
  static std::string EngineMessage(int32_t number, const std::string& description,
                                   const std::string& closing) {
    return "Erro " + std::to_string(number) + "\r\n(" + description + ")\r\n" + closing;
  }
  static std::string EngineMessage(int32_t number, const std::string& closing) {
    return EngineMessage(number, StandardDescription(number), closing);
  }

  CallLog log;
  LoggingMessageBoxes messages{log};
  FakeFileSystem files{log};
  FakeForms forms{log};
  FakePrinters printers{log};
  FakeViewerToolkit viewers{log};
  FakeReportRuntime runtime{log};
  FakeSaveDialogs dialogs{log};
  ClassRegistry registry;
  Regional regional = Regional::Portuguese();
  FixedClock clock{MakeDate(2024, 5, 15, 10, 30, 0)};
  Platform platform;
  std::shared_ptr<AtomicExportReport> report;
  std::shared_ptr<OutputsJob> job;
};

using Calls = std::vector<std::string>;

}  // namespace tarvonel::testing
