// A report job with a caller's prompt window ("fPedidos") holding element 0
// of every row control array, the frames and the buttons, a recording report
// runtime and a data-access connection whose queries answer from a script.
// Every call lands in one CallLog, with the trace as "Trace:<text>" and
// message boxes as "MsgBox:<text>".
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/platform.h"
#include "report/crystal_report_main.h"
#include "support/call_log.h"
#include "support/fake_data_access.h"
#include "support/fake_file_system.h"
#include "support/fake_forms.h"
#include "support/fake_report_runtime.h"

namespace tarvonel::testing {

using Calls = std::vector<std::string>;

class PromptJob : public CrystalReportMain {
 public:
  using CrystalReportMain::CrystalReportMain;
  using CrystalReportMain::m_FicheiroParametros;
  using CrystalReportMain::m_Janela;
  using CrystalReportMain::m_Ordem;
  using CrystalReportMain::m_Parametros;
  using CrystalReportMain::m_TipoCampo;
  using CrystalReportMain::pAtribuirParametros;
  using CrystalReportMain::pCriaCamposEcran;
  using CrystalReportMain::pDataDefeito;
  using CrystalReportMain::pDataDefeitoData;
  using CrystalReportMain::pExtrairFuncao;
  using CrystalReportMain::pExtrairLista;
  using CrystalReportMain::pValorDefeito;
};

// A query answer: one row holding `value`, or no row at all.
class AnswerRecordset : public Recordset {
 public:
  AnswerRecordset(CallLog& log, std::optional<Variant> value) : log_(log), value_(std::move(value)) {}
  bool IsOpen() const override { return open_; }
  int32_t FieldCount() const override { return 1; }
  const FieldInfo& Field(int32_t index) const override {
    if (index != 0) Raise(err::kSubscriptOutOfRange, "AnswerRecordset");
    return field_;
  }
  int32_t FieldIndex(const std::string&) const override { return 0; }
  Variant Value(int32_t index) const override {
    if (!value_) Raise(err::kNoCurrentRecord, "AnswerRecordset");
    Field(index);
    return *value_;
  }
  bool IsEOF() const override { return !value_; }
  void MoveFirst() override {}
  void MoveNext() override { value_.reset(); }
  void Close() override {
    log_.Add("rs.Close()");
    open_ = false;
  }

 private:
  CallLog& log_;
  std::optional<Variant> value_;
  FieldInfo field_{"Valor"};
  bool open_ = true;
};

class RecordingMessages : public MessageBoxes {
 public:
  explicit RecordingMessages(CallLog& log) : log_(log) {}
  int32_t Show(const std::string& text, int32_t, const std::string&) override {
    log_.Add("MsgBox:" + text);
    return msgbox::kOk;
  }

 private:
  CallLog& log_;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvonel-prompt-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Writes `bytes` exactly as given into the file `name`; answers its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (path_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class PromptTest : public ::testing::Test {
 public:
  PromptTest() {
    runtime.report = runtime.NewReport("Vendas");
    runtime.Register(registry);
    platform.factory = &registry;
    platform.messages = &messages;
    platform.regional = &regional;
    platform.clock = &clock;
    platform.files = &files;
    platform.forms = &forms;
    job = std::make_shared<PromptJob>(platform);
    job->AddExecutarHandler([this](Date&, std::string& texto) { log.Add("Trace:" + texto); });

    for (const char* name :
         {"lblCampo", "txtCampo", "dtCampo", "chkCampo", "Combo", "EscolhaMultipla", "Lista"})
      window->AddControlArray(name);
    Element("Lista", 0)->visible = false;
    for (const char* name : {"Frame", "FrameBotoes", "botao_ecran", "Botao_Impressora", "botao_conf",
                             "Botao_pdf", "Botao_Sair"})
      window->AddControl(name);
    window->controls["Frame"]->top = 120;
    window->controls["FrameBotoes"]->height = 600;
    window->SetProperty("Mapa", Variant());
    job->JanelaParametros(window);

    ligacao = dataAccess.NovaLigacao();
    dataAccess.script.consulta = [this](const std::string& consulta) -> RecordsetPtr {
      return std::make_shared<AnswerRecordset>(log, Variant("<" + consulta + ">"));
    };
    job->in_bd(ligacao);
  }

  // The window lets go of the job when it closes, as the caller's window does.
  ~PromptTest() override {
    if (window) window->properties["Mapa"] = Variant();
  }

  std::shared_ptr<FakeCrParameterField> AddParameter(const std::string& prompt, int16_t type,
                                                     std::vector<Variant> defaults = {},
                                                     bool multiple = false) {
    auto p = runtime.report->AddParameter(prompt, type);
    p->defaults = std::move(defaults);
    p->multipleValues = multiple;
    return p;
  }
  // Builds the rows on the window as AbrirMapa leaves it to the builder.
  void Build() {
    job->m_Mapa = runtime.report;
    job->m_Janela = window;
    job->pCriaCamposEcran();
  }
  std::shared_ptr<FakeControl> Element(const std::string& array, int16_t index) {
    return window->arrays.at(array)->Fake(index);
  }
  bool Exists(const std::string& array, int16_t index) {
    return window->arrays.at(array)->Exists(index);
  }
  std::shared_ptr<FakeControl> Single(const std::string& name) { return window->controls.at(name); }
  // A prompt-window row placed by hand, for the macros: element `index` of
  // `array` holding `value` (a text, or a picker's date), of kind `kind`.
  void Row(int16_t index, const std::string& kind, const std::string& array, Variant value) {
    if (job->m_TipoCampo.size() <= static_cast<size_t>(index)) job->m_TipoCampo.resize(index + 1);
    job->m_TipoCampo[index] = kind;
    auto control = std::static_pointer_cast<FakeControl>(window->arrays.at(array)->Load(index));
    if (array == "dtCampo")
      control->value = value;
    else
      control->text = value.AsString();
  }

  Calls Only(std::initializer_list<std::string> prefixes) const {
    return log.Only(prefixes);
  }
  Calls Messages() const { return Only({"MsgBox:"}); }
  // The engine's message for an error with its standard description.
  static std::string EngineMessage(int32_t number, const std::string& closing) {
    return "MsgBox:Erro " + std::to_string(number) + "\r\n(" + StandardDescription(number) + ")\r\n" +
           closing;
  }

  CallLog log;
  RecordingMessages messages{log};
  FakeFileSystem files{log};
  FakeForms forms{log};
  FakeReportRuntime runtime{log};
  FakeDataAccess dataAccess{log};
  ClassRegistry registry;
  Regional regional = Regional::Portuguese();
  FixedClock clock{MakeDate(2024, 5, 7, 10, 30, 0)};
  Platform platform;
  std::shared_ptr<PromptJob> job;
  std::shared_ptr<FakeForm> window = std::make_shared<FakeForm>(log, "fPedidos");
  std::shared_ptr<DaLigacao> ligacao;
};

inline constexpr char kClosing[] = "Na função pCriaCamposEcran do fPedidos";

}  // namespace tarvonel::testing
