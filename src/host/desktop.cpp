// The desktop stand-in for the ERP's sales view: a company chooser, the
// company's sales documents with a filter, the action "Etiqueta de Cliente"
// that raises operation 2001 for the selected document's customer as the
// label command does, and a "Mapas" menu opening each template beside the
// plug-in in the prompt window. The plug-in's windows are parented onto
// this window through the window manager.
#include "host/commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "backends/qt/qt_ui.h"
#include "core/convert.h"
#include "core/dispatch.h"
#include "core/text.h"
#include "host/command_line.h"
#include "host/language.h"
#include "host/run_support.h"
#include "host/company.h"
#include "host/design.h"
#include "host/host_platform.h"
#include "host/plugin_library.h"
#include "report/crystal_report_main.h"
#include "report/viewer_form.h"
#include "settings/ini_file.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

namespace {

const char kDesktopUsagePt[] =
    "uso: tarvonel [--ui qt] desktop [--company CÓDIGO] [--pdf-dir PASTA]\n"
    "\n"
    "Uma janela no lugar da vista de vendas do ERP: escolha a empresa (as que têm\n"
    "ficheiro de configuração), selecione um documento de venda e carregue em \"Etiqueta\n"
    "de Cliente\" (Ctrl+E) para imprimir a etiqueta do cliente, como a operação 2001 do\n"
    "ERP; o menu \"Mapas\" abre cada mapa ao lado do plug-in na janela de pedidos.\n"
    "Precisa de um ecrã.\n";

const char kDesktopUsage[] =
    "usage: tarvonel [--ui qt] desktop [--company CODE] [--pdf-dir DIR]\n"
    "\n"
    "A window standing in for the ERP's sales view: choose a company (those whose\n"
    "settings files are found), select a sales document and press \"Etiqueta de\n"
    "Cliente\" (Ctrl+E) to print its customer's label as the ERP's operation 2001\n"
    "does; the \"Mapas\" menu opens each template beside the plug-in in the prompt\n"
    "window. Needs a display.\n";

// The companies whose settings files BELMOR.<code> are in `folders`, by
// code: the file (the first folder's wins, as the plug-in looks there first).
std::map<std::string, fs::path> Companies(const std::vector<std::string>& folders) {
  std::map<std::string, fs::path> codes;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("BELMOR.", 0) == 0 && name.size() > 7 && e.is_regular_file())
        codes.emplace(name.substr(7), e.path());
    }
  }
  return codes;
}

// "01 — EMPRESA01": the code and the company's name as its settings file
// gives it (the database the ERP names after the company).
QString CompanyChoice(const Platform& platform, const std::string& code, const fs::path& settings) {
  std::string name;
  try {
    cInifile ini(platform);
    ini.Path(settings.string());
    ini.Section("Ligação");
    ini.Key("Empresa");
    name = text::Trim(ini.Value());
  } catch (...) {
    // An unreadable file still lists its code.
  }
  return QString::fromStdString(name.empty() ? code : code + " — " + name);
}

std::vector<fs::path> Templates(const std::string& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".rpt") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps a text field from claiming an application-wide shortcut.
class ShortcutKeeper : public QObject {
 public:
  QKeySequence keys;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (QKeySequence(k->keyCombination()) == keys) return true;  // not overridden: the shortcut runs
    }
    return QObject::eventFilter(watched, e);
  }
};

// The main window: closing it ends the desktop, after asking when a job
// of its own is still running.
class SalesWindow : public QMainWindow {
 public:
  std::function<bool()> mayClose;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (mayClose && !mayClose()) return e->ignore();
    e->accept();
  }
};

// A template's title (its "title" line), empty when it has none.
std::string TemplateTitle(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  for (int n = 0; n < 40 && std::getline(in, line); ++n) {
    const std::string t = text::Trim(line);
    if (t.rfind("title \"", 0) == 0 && t.size() > 8 && t.back() == '"') return t.substr(7, t.size() - 8);
  }
  return {};
}

class SalesView {
 public:
  SalesView(HostPlatform& host, PluginLibrary& library, const std::string& company)
      : host_(host), library_(library) {
    window_.setObjectName("frmVendas");
    window_.setWindowTitle("Tarvonel — Documentos de venda");
    window_.resize(900, 560);

    auto* bar = window_.addToolBar("Vendas");
    bar->setObjectName("barraVendas");
    bar->setMovable(false);
    bar->addWidget(new QLabel(" Empresa: ", bar));
    companies_ = new QComboBox(bar);
    companies_->setObjectName("empresa");
    const Platform& p = host_.platform();
    std::vector<std::string> folders = {host_.dataAccess().Options().pastaComum + "/obrane", library_.Folder()};
    // Each company by its code and name; the code is what the plug-in takes.
    for (const auto& [code, file] : Companies(folders))
      companies_->addItem(CompanyChoice(p, code, file), QString::fromStdString(code));
    if (companies_->findData(QString::fromStdString(company)) < 0)
      companies_->addItem(QString::fromStdString(company), QString::fromStdString(company));
    companies_->setCurrentIndex(companies_->findData(QString::fromStdString(company)));
    companies_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(companies_);
    bar->addSeparator();
    bar->addWidget(new QLabel(" Filtro: ", bar));
    filter_ = new QLineEdit(bar);
    filter_->setObjectName("filtro");
    filter_->setPlaceholderText("documento, data, cliente ou nome");
    filter_->setClearButtonEnabled(true);
    filter_->setMaximumWidth(260);
    bar->addWidget(filter_);
    bar->addSeparator();
    etiqueta_ = new QAction("Etiqueta de Cliente", &window_);
    etiqueta_->setObjectName("actEtiqueta");
    etiqueta_->setShortcut(QKeySequence("Ctrl+E"));
    etiqueta_->setToolTip("Imprimir a etiqueta do cliente do documento (Ctrl+E)");
    bar->addAction(etiqueta_);

    auto* mapas = window_.menuBar()->addMenu("&Mapas");
    mapas->setObjectName("menuMapas");
    for (const fs::path& t : Templates(library_.Folder())) {
      const std::string title = TemplateTitle(t);
      QAction* a = mapas->addAction(
          QString::fromStdString(title.empty() ? t.filename().string() : title + "  (" + t.filename().string() + ")"));
      const std::string path = t.string();
      QObject::connect(a, &QAction::triggered, &window_, [this, path] { OpenTemplate(path); });
    }
    // The designer: a new template, or one of those above to change.
    mapas->addSeparator();
    QAction* novo = mapas->addAction("&Novo…");
    novo->setObjectName("actNovoMapa");
    QObject::connect(novo, &QAction::triggered, &window_, [this] { Design(""); });
    QMenu* editar = mapas->addMenu("&Editar");
    editar->setObjectName("menuEditarMapa");
    for (const fs::path& t : Templates(library_.Folder())) {
      const std::string path = t.string();
      QObject::connect(editar->addAction(QString::fromStdString(t.filename().string())), &QAction::triggered, &window_,
                       [this, path] { Design(path); });
    }

    table_ = new QTableWidget(0, 5, &window_);
    table_->setObjectName("documentos");
    table_->setHorizontalHeaderLabels({"Documento", "Data", "Cliente", "Nome", "Total"});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    table_->addAction(etiqueta_);
    window_.setCentralWidget(table_);
    window_.statusBar();

    QObject::connect(etiqueta_, &QAction::triggered, &window_, [this] {
      // Pressed again while its label is printing: ignored, not nested.
      if (!etiqueta_->isEnabled()) return;
      Working busy(*this);
      etiqueta_->setEnabled(false);
      Label();
      etiqueta_->setEnabled(connected_);
    });
    window_.mayClose = [this] { return MayClose(); };
    // Ctrl+E prints the label wherever the focus is: a text field would
    // otherwise take it as "end of line" first.
    etiqueta_->setShortcutContext(Qt::ApplicationShortcut);
    shortcutKeeper_.keys = etiqueta_->shortcut();
    qApp->installEventFilter(&shortcutKeeper_);
    QObject::connect(filter_, &QLineEdit::textChanged, &window_, [this] { Filter(); });
    QObject::connect(companies_, &QComboBox::currentIndexChanged, &window_,
                     [this](int i) { Enter(companies_->itemData(i).toString().toStdString(), true); });
    (void)p;
  }

  ~SalesView() {
    if (solucao_ != nullptr) {
      library_.onAppSair(solucao_);
      library_.destroy(solucao_);
    }
  }

  int Run() {
    window_.show();
    solucao_ = library_.create(&host_.platform());
    if (solucao_ == nullptr) {
      std::cerr << "tarvonel: the plug-in could not be created\n";
      return 1;
    }
    Enter(companies_->currentData().toString().toStdString(), false);
    return QApplication::exec();
  }

 private:
  // A job of the desktop's own (a label, a template's output) while it runs.
  struct Working {
    explicit Working(SalesView& v) : view(v) { ++view.working_; }
    ~Working() { --view.working_; }
    SalesView& view;
  };

  // The window closes, and the process ends with it; a job still running
  // is given up only when the user says so.
  bool MayClose() {
    if (working_ > 0) {
      QMessageBox box(QMessageBox::Question, "Tarvonel",
                      "Um trabalho ainda está a decorrer.\nSair e interrompê-lo?", QMessageBox::NoButton, &window_);
      QPushButton* sair = box.addButton("&Sair", QMessageBox::AcceptRole);
      QPushButton* ficar = box.addButton("&Continuar", QMessageBox::RejectRole);
      box.setDefaultButton(ficar);
      box.setEscapeButton(ficar);
      box.exec();
      if (box.clickedButton() != sair) return false;
    }
    // Every other window of the desktop goes with it, as its own close box
    // would close it: a preview being laid out stops.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window_ && w->isVisible()) w->close();
    QCoreApplication::exit(0);
    return true;
  }

  // The ERP's start for the first company, its validation for the next ones.
  void Enter(const std::string& company, bool validate) {
    company_ = company;
    Variant pai(static_cast<int32_t>(window_.winId()));
    bool ok = false;
    if (!validate) ok = library_.onAppEntrar(solucao_, &pai, company.c_str(), "") != 0;
    ok = (validate || ok) && library_.connectionValidate(solucao_, company.c_str(), "") != 0;
    connected_ = ok;
    etiqueta_->setEnabled(ok);
    Load();
    window_.statusBar()->showMessage(ok ? QString("Empresa %1").arg(QString::fromStdString(company))
                                        : QString("A empresa %1 não está ligada").arg(QString::fromStdString(company)));
  }

  void Load() {
    table_->setRowCount(0);
    try {
      const Platform& p = host_.platform();
      const CompanySettings s = ReadCompany(p, company_);
      auto ligacao = OpenCompany(p, s, company_);
      RecordsetPtr rs;
      ligacao->ExecutarConsulta("",
                                "SELECT v.Documento, v.Data, v.Cliente, c.Nome, v.Total FROM Vendas v "
                                "LEFT JOIN Clientes c ON c.Cliente = v.Cliente ORDER BY v.Data DESC, v.Documento",
                                rs, true, 0);
      const Regional& r = Need(p.regional);
      for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        for (int c = 0; c < 5; ++c) {
          const Variant v = rs->Value(c);
          std::string shown = v.IsNull() ? std::string() : CStr(v, r);
          if (c == 4 && !v.IsNull()) {
            // Money with two decimals and the regional separator.
            shown = QString::number(CDbl(v, r), 'f', 2).toStdString();
            if (const size_t dot = shown.find('.'); dot != std::string::npos) shown.replace(dot, 1, r.decimalSeparator);
          }
          auto* item = new QTableWidgetItem(QString::fromStdString(shown));
          if (c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          table_->setItem(row, c, item);
        }
      }
      ligacao->Fechar();
      table_->resizeColumnsToContents();
      if (table_->rowCount() > 0) table_->selectRow(0);
    } catch (const std::exception& e) {
      window_.statusBar()->showMessage(QString::fromStdString(e.what()));
    } catch (...) {
      window_.statusBar()->showMessage(QString::fromStdString(CurrentError().Description()));
    }
    Filter();
  }

  void Filter() {
    const QString f = filter_->text().trimmed();
    for (int row = 0; row < table_->rowCount(); ++row) {
      bool match = f.isEmpty();
      for (int c = 0; c < 4 && !match; ++c) match = table_->item(row, c)->text().contains(f, Qt::CaseInsensitive);
      table_->setRowHidden(row, !match);
    }
  }

  // Operation 2001 for the selected document's customer, as the label command raises it.
  void Label() {
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty()) {
      QMessageBox::information(&window_, "Etiqueta de Cliente", "Escolha um documento de venda.");
      return;
    }
    const std::string customer = table_->item(selected.front()->row(), 2)->text().toStdString();
    const std::string name = table_->item(selected.front()->row(), 3)->text().toStdString();
    // The built-in printer's file names the customer, as the label command's does.
    host_.printers().JobLabel(customer);
    const size_t firstJob = host_.printers().Jobs().size();
    const size_t problems = host_.Problems();
    auto cab = std::make_shared<PropertyBag>();
    cab->Set("Terceiro", Variant(customer));
    auto api = std::make_shared<PropertyBag>();
    api->Set("Cab", Variant(cab));
    Variant oApi(api), vEmpresa(company_), vUtilizador{std::string()}, vOperacao(int32_t{2001});
    library_.onVistaVendasOperacao(solucao_, &oApi, &vEmpresa, &vUtilizador, &vOperacao);
    host_.printers().JobLabel({});
    const std::string who = customer + (name.empty() ? "" : " (" + name + ")");
    if (const std::string printed = Printed(firstJob); !printed.empty())
      Tell("Etiqueta de " + who + " impressa: " + printed);
    else if (host_.Problems() != problems)  // its message box said why
      Tell("A etiqueta de " + who + " não foi impressa: " + host_.LastProblem());
    else
      Tell("Etiqueta de " + who + " cancelada: nada foi impresso");
  }

  // What the printers took from `firstJob` on: the built-in printer's files,
  // CUPS jobs as queue-number.
  std::string Printed(size_t firstJob) {
    std::string out;
    const auto& jobs = host_.printers().Jobs();
    for (size_t i = firstJob; i < jobs.size(); ++i)
      out += (out.empty() ? "" : ", ") +
             (jobs[i].file.empty() ? jobs[i].printer + "-" + std::to_string(jobs[i].cupsJob) : jobs[i].file);
    return out;
  }

  // What happened, in the status bar until the next action.
  void Tell(const std::string& what) { window_.statusBar()->showMessage(QString::fromStdString(what)); }

  // After a prompt window's output: where it went, or that it did not.
  void TellOutput(const std::string& button, const std::shared_ptr<CrystalReportMain>& job, size_t firstJob,
                  size_t problems, fs::file_time_type started) {
    const std::string titulo = "Mapa " + fs::path(job->in_Mapa()).stem().string();
    if (host_.Problems() != problems) return Tell(titulo + ": falhou (" + host_.LastProblem() + ")");
    if (text::EqualsIgnoreCase(button, "Botao_Impressora")) {
      const std::string printed = Printed(firstJob);
      return Tell(printed.empty() ? titulo + ": impressão cancelada" : titulo + " impresso: " + printed);
    }
    if (text::EqualsIgnoreCase(button, "Botao_pdf")) {
      std::error_code ec;
      const std::string file = job->FicheiroPDF();
      const bool written = !file.empty() && fs::exists(file, ec) && fs::last_write_time(file, ec) >= started;
      return Tell(written ? titulo + " guardado em " + file : titulo + ": cancelado, nada foi guardado");
    }
  }

  // A template in the prompt window; its buttons start the outputs.
  void OpenTemplate(const std::string& path) {
    try {
      Platform& p = host_.platform();
      const CompanySettings s = ReadCompany(p, company_);
      auto job = std::make_shared<CrystalReportMain>(p);
      job->in_Servidor(s.servidor);
      job->In_NomeBaseDados(s.baseDados);
      job->in_UserId(s.utilizador);
      job->in_Password(s.password);
      job->in_Mapa(path);
      job->JanelaVisualizador(std::make_shared<frmDocCrystal>(p));
      job->JanelaModal(true);
      job->in_bd(OpenCompany(p, s, company_));
      ui::ButtonHandlers buttons = PromptButtons(p, job);
      std::weak_ptr<CrystalReportMain> weak = job;
      for (auto& [name, handler] : buttons)
        handler = [this, weak, name = name, handler = handler](Form& w) {
          Working busy(*this);
          const size_t firstJob = host_.printers().Jobs().size();
          const size_t problems = host_.Problems();
          const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
          handler(w);
          if (auto owner = weak.lock()) TellOutput(name, owner, firstJob, problems, started);
        };
      buttons["Botao_Sair"] = [job](Form& w) {
        job->QueroSair();
        w.Unload();
      };
      // Placed where the user left it, and a child of this window: above it
      // from its first show on, and closed with it.
      FormPtr window = host_.ui().MakePromptWindow(std::move(buttons), p.clock, PickListQuery(job, p));
      if (QWidget* top = qt::TopLevelWidget(*window)) {
        // A dialog of this window for the window manager (only those are
        // kept above their owner), resizable as the prompt window is.
        top->setParent(&window_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                     Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
      }
      job->JanelaParametros(window);
      jobs_.push_back(job);
      job->AbrirMapa();
    } catch (const std::exception& e) {
      QMessageBox::warning(&window_, "Mapas", QString::fromStdString(e.what()));
    }
  }

  void Design(const std::string& path) {
    try {
      OpenDesigner(host_, company_.empty() ? companies_->currentText().toStdString() : company_, path, &window_);
    } catch (const std::exception& e) {
      QMessageBox::warning(&window_, "Mapas", QString::fromStdString(e.what()));
    }
  }

  HostPlatform& host_;
  PluginLibrary& library_;
  SalesWindow window_;
  ShortcutKeeper shortcutKeeper_;
  QComboBox* companies_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QAction* etiqueta_ = nullptr;
  tarvonel_solucao* solucao_ = nullptr;
  std::string company_;
  bool connected_ = false;
  int working_ = 0;  // jobs running (their windows process events meanwhile)
  std::vector<std::shared_ptr<CrystalReportMain>> jobs_;  // their prompt windows stay open
};

}  // namespace

Outcome DesktopWindow(const Args& args, const GlobalOptions& global) {
  const CommandLine cl(args, {"company", "pdf-dir"}, {"help"});
  if (cl.Has("help")) {
    std::cout << Tr(kDesktopUsagePt, kDesktopUsage);
    return Outcome::kOk;
  }
  if (!cl.Positional().empty())
    throw UsageError(Tr("argumento inesperado '", "unexpected argument '") + cl.Positional()[0] + "'");
  if (ChooseUi(global.ui) != UiKind::Qt)
    throw UsageError(Tr("a janela de vendas precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY)",
                        "the desktop needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  PluginLibrary library(DefaultLibraryPath());
  HostOptions options = OptionsFrom(cl, library.Folder(), global);
  options.ui = UiKind::Qt;
  HostPlatform host(options);
  SalesView view(host, library, cl.Get("company", "01"));
  return view.Run() == 0 ? Outcome::kOk : Outcome::kFailure;
}

}  // namespace tarvonel::host
