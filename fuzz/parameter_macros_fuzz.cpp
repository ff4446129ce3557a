// The parameter file and its value macros: any file's bytes are read line by
// line into a prompt window of a few rows of mixed kinds (text, date,
// choice, Boolean), running the macros (fn{...} with row references,
// keywords and queries, fl[...] lists, date keywords) on a clock of the
// input's choosing. Errors end in the engine's own message box; nothing may
// escape, overflow or read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "core/class_registry.h"
#include "core/clock.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "core/text.h"
#include "fuzz_input.h"
#include "platform/platform.h"
#include "report/crystal_report_main.h"
#include "support/call_log.h"
#include "support/fake_data_access.h"
#include "support/fake_file_system.h"
#include "support/fake_forms.h"
#include "support/fake_report_runtime.h"

using namespace tarvonel;
using namespace tarvonel::testing;
using namespace tarvonel::fuzz;

namespace {

class Job : public CrystalReportMain {
 public:
  using CrystalReportMain::CrystalReportMain;
  using CrystalReportMain::m_FicheiroParametros;
  using CrystalReportMain::m_Janela;
  using CrystalReportMain::pCriaCamposEcran;
  using CrystalReportMain::pDataDefeito;
  using CrystalReportMain::pExtrairLista;
  using CrystalReportMain::pValorDefeito;
};

class QuietMessages : public MessageBoxes {
 public:
  int32_t Show(const std::string&, int32_t, const std::string&) override { return msgbox::kOk; }
};

// A query answers one row holding its own text, or a number or a date.
class Answer : public Recordset {
 public:
  explicit Answer(Variant value) : value_(std::move(value)) {}
  bool IsOpen() const override { return true; }
  int32_t FieldCount() const override { return 1; }
  const FieldInfo& Field(int32_t) const override { return field_; }
  int32_t FieldIndex(const std::string&) const override { return 0; }
  Variant Value(int32_t) const override { return value_; }
  bool IsEOF() const override { return false; }
  void MoveFirst() override {}
  void MoveNext() override {}
  void Close() override {}

 private:
  Variant value_;
  FieldInfo field_{"Valor"};
};

std::string ParameterFilePath() {
  static const std::string path = [] {
    const char* shm = "/dev/shm";
    std::string pattern = std::string(access(shm, W_OK) == 0 ? shm : "/tmp") + "/tarvonel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string removeAtExit = pattern;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern + "/Vendas.txt";
  }();
  return path;
}

void Trapped(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error&) {
    // the engine's own errors are answers here
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t shape = in.Byte();
  const uint8_t day = in.Byte();
  const uint8_t month = in.Byte();
  const uint8_t year = in.Byte();

  CallLog log;
  QuietMessages messages;
  FakeFileSystem files{log};
  FakeForms forms{log};
  FakeReportRuntime runtime{log};
  FakeDataAccess dataAccess{log};
  ClassRegistry registry;
  Regional regional = Regional::Portuguese();
  if (shape & 0x40) {
    regional.dateOrder = DateOrder::MonthDayYear;
    regional.dateSeparator = "/";
    regional.decimalSeparator = ".";
    regional.thousandsSeparator = ",";
  }
  FixedClock clock{MakeDate(1990 + year % 80, 1 + month % 12, 1 + day % 31 % DaysInMonth(1990 + year % 80, 1 + month % 12), 10, 30, 0)};
  Platform platform;
  runtime.report = runtime.NewReport("Vendas");
  runtime.Register(registry);
  platform.factory = &registry;
  platform.messages = &messages;
  platform.regional = &regional;
  platform.clock = &clock;
  platform.files = &files;
  platform.forms = &forms;
  auto job = std::make_shared<Job>(platform);
  auto window = std::make_shared<FakeForm>(log, "fPedidos");
  for (const char* name : {"lblCampo", "txtCampo", "dtCampo", "chkCampo", "Combo", "EscolhaMultipla", "Lista"})
    window->AddControlArray(name);
  window->arrays.at("Lista")->Fake(0)->visible = false;
  for (const char* name : {"Frame", "FrameBotoes", "botao_ecran", "Botao_Impressora", "botao_conf", "Botao_pdf",
                           "Botao_Sair"})
    window->AddControl(name);
  window->SetProperty("Mapa", Variant());
  job->JanelaParametros(window);
  auto ligacao = dataAccess.NovaLigacao();
  dataAccess.script.consulta = [&](const std::string& consulta) -> RecordsetPtr {
    switch (consulta.size() % 3) {
      case 0: return std::make_shared<Answer>(Variant(consulta));
      case 1: return std::make_shared<Answer>(Variant(static_cast<double>(consulta.size()) * 1e10));
      default: return std::make_shared<Answer>(Variant(Date{static_cast<double>(consulta.size()) * 1000.0}));
    }
  };
  job->in_bd(ligacao);

  // Rows: each byte of the shape's count picks a kind.
  static const int16_t kKinds[] = {crvalue::kString, crvalue::kDate, crvalue::kNumber, crvalue::kBoolean,
                                   crvalue::kDateTime, crvalue::kString};
  const int rows = 1 + (shape & 7);
  for (int k = 1; k <= rows; ++k) {
    const uint8_t kind = in.Byte();
    char prompt[16];
    std::snprintf(prompt, sizeof prompt, "%02dCampo", k);
    auto p = runtime.report->AddParameter(prompt, kKinds[kind % 6]);
    if (kind & 0x80) p->defaults = {Variant("Lisboa"), Variant("Porto")};
    p->multipleValues = (kind & 0x40) != 0;
  }
  if (shape & 0x80) job->in_Pedidos("a|b|@01X0000|c");

  const std::string bytes = in.Rest();
  {
    std::ofstream out(ParameterFilePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  job->m_FicheiroParametros = (shape & 0x20) ? ParameterFilePath() : ParameterFilePath() + ".missing";
  job->m_Mapa = runtime.report;
  job->m_Janela = window;
  job->pCriaCamposEcran();  // traps its own errors into a message box

  // Each line through the macros once more on the window as built.
  size_t start = 0;
  for (int n = 0; n < 16 && start < bytes.size(); ++n) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = text::FromCp1252(bytes.substr(start, end - start));
    start = end + 1;
    Trapped([&] { job->pValorDefeito(line); });
    Trapped([&] { job->pExtrairLista(line); });
    Trapped([&] { CDate(Variant(job->pDataDefeito(line)), regional); });
  }
  window->properties["Mapa"] = Variant();
  return 0;
}
