// tarvonel design [TEMPLATE]: the template designer (backends/qt/
// template_designer.h) in a window of its own, with the company's columns in
// its data panel and its place remembered as the other windows' are. Also
// opened from the desktop's "Mapas" menu (OpenDesigner).
#include "host/design.h"

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <iostream>

#include "backends/qt/application.h"
#include "backends/qt/template_designer.h"
#include "core/convert.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "engine/data/query.h"
#include "engine/runtime/runtime.h"
#include "engine/template/template_loader.h"
#include "host/command_line.h"
#include "host/company.h"
#include "host/language.h"
#include "host/plugin_library.h"
#include "host/run_support.h"
#include "host/window_positions.h"
#include "platform/recordset.h"
#include "platform/report_runtime.h"
#include "report/parameter_file.h"
#include "report/split_text.h"
#include "core/text.h"

namespace tarvonel::host {

namespace {

// Portuguese help text; Tr chooses between it and the English text below.
const char kDesignUsagePt[] =
    "uso: tarvonel design [MAPA] [--company CÓDIGO]\n"
    "\n"
    "Abre o desenhador de mapas: o papel com as suas margens, as secções do mapa e\n"
    "os seus objetos, que se movem e redimensionam com o rato ou com as setas; as\n"
    "colunas das tabelas do mapa na empresa (por omissão a 01) arrastam-se para uma\n"
    "secção; as posições escrevem-se em milímetros, centímetros ou polegadas.\n"
    "Sem MAPA começa um mapa novo. \"Guardar\" escreve o mapa inteiro; um mapa aberto\n"
    "e guardado sem alterações fica igual, byte a byte. Precisa de um ecrã.\n";

const char kDesignUsage[] =
    "usage: tarvonel design [TEMPLATE] [--company CODE]\n"
    "\n"
    "Opens the template designer: the paper with its margins, the template's\n"
    "sections and their objects, moved and resized with the mouse or the arrow\n"
    "keys; the columns of the template's tables in the company (01 by default) are\n"
    "dragged onto a section; positions are typed in millimetres, centimetres or\n"
    "inches. Without TEMPLATE it starts a new one. \"Guardar\" writes the template\n"
    "whole; a template opened and saved with no change keeps every byte. Needs a\n"
    "display.\n";

// Turns a column's type into the label shown in the designer's data panel; any type not listed
// shows as "texto".
std::string TypeName(int32_t type) {
  switch (type) {
    case adtype::kSmallInt: case adtype::kInteger: case adtype::kSingle: case adtype::kDouble:
    case adtype::kDecimal: case adtype::kTinyInt: case adtype::kBigInt: case adtype::kNumeric:
      return "número";
    case adtype::kCurrency: return "moeda";
    case adtype::kDate: case adtype::kDBDate: case adtype::kDBTimeStamp: return "data";
    case adtype::kDBTime: return "hora";
    case adtype::kBoolean: return "lógico";
    case adtype::kBinary: case adtype::kVarBinary: case adtype::kLongVarBinary: return "binário";
    default: return "texto";
  }
}

// The window's place in twips through the settings class, as a late-bound
// object with the members it reads and writes.
void Place(const Platform& platform, QWidget& w, bool opening) {
  // The bag carries the window's current geometry in twips. PlaceObject reads it and writes the
  // remembered values back through "Move".
  auto bag = std::make_shared<PropertyBag>();
  const QRect g = w.geometry();
  bag->Set("Left", Variant(qt::TwipsX(g.x())))
      .Set("Top", Variant(qt::TwipsY(g.y())))
      .Set("Width", Variant(qt::TwipsX(g.width())))
      .Set("Height", Variant(qt::TwipsY(g.height())))
      .Set("WindowState", Variant(int16_t(w.isMaximized() ? 2 : w.isMinimized() ? 1 : 0)))
      .OnCall("Move", [&w](std::span<Variant> a) {
        // Expects four arguments, left, top, width and height in twips, converted back to pixels;
        // any other number of arguments is ignored.
        if (a.size() == 4)
          w.setGeometry(qt::PixelsX(a[0].AsLong()), qt::PixelsY(a[1].AsLong()), qt::PixelsX(a[2].AsLong()),
                        qt::PixelsY(a[3].AsLong()));
        return Variant();
      });
  PlaceObject(platform, bag, "frmDesenhador", opening, 9000, 6000);
  // The maximized state is applied only when opening and only when the remembered state is 2.
  if (opening && CLng(bag->Get("WindowState"), Need(platform.regional)) == 2) w.setWindowState(Qt::WindowMaximized);
}

// The values the prompt window would start from: each parameter's line of
// the parameter file beside the template, in prompt order, when it is a plain
// value; else its defaults. Lines that build values (pick lists, formulas) and
// parameters with neither are left without a value, as the engine then says.
void PreviewValues(CrReport& report, const std::string& templatePath, const Regional& regional) {
  auto fields = report.ParameterFields();
  if (!fields) return;
  std::vector<std::pair<std::string, int32_t>> byPrompt;
  // Parameter fields are numbered from 1.
  for (int32_t k = 1; k <= fields->Count(); ++k) byPrompt.emplace_back(fields->Item(k)->Prompt(), k);
  // Sorting the pairs orders by prompt, and equal prompts stay in field order.
  std::stable_sort(byPrompt.begin(), byPrompt.end());
  std::optional<ParameterFile> file;
  // The parameter file is the template's path with its last three characters replaced by "txt", so
  // "vendas.rpt" gives "vendas.txt". A path of three characters or fewer gets no file.
  if (templatePath.size() > 3) {
    try {
      file.emplace(templatePath.substr(0, templatePath.size() - 3) + "txt");
    } catch (const Error&) {
    }
  }
  for (const auto& [prompt, k] : byPrompt) {
    CrParameterField& p = *fields->Item(k);
    // Each parameter takes the next line in prompt order; once the file runs out, every later
    // parameter gets an empty line.
    const std::string line = file && !file->AtEnd() ? file->ReadLine() : std::string();
    // A line containing "{" or "[" builds values rather than being one, so it is not used as a
    // value.
    const bool plain = !text::Trim(line).empty() && line.find_first_of("{[") == std::string::npos;
    try {
      if (plain) {
        p.ClearCurrentValueAndRange();
        // "|" parts the values of a multiple parameter, as on the command line.
        for (const std::string& v : p.EnableMultipleValues() ? SplitText(line, "|") : std::vector<std::string>{line}) {
          // Date parameters convert their text through the regional settings.
          if (p.ValueType() == crvalue::kDate || p.ValueType() == crvalue::kDateTime)
            p.AddCurrentValue(Variant(CDate(Variant(v), regional)));
          else
            p.AddCurrentValue(Variant(v));
        }
        continue;
      }
    } catch (const Error&) {
      // A line the type refuses: the defaults, as for no line.
      p.ClearCurrentValueAndRange();
    }
    // Reached when the line was not plain or the type refused it; the parameter starts from all of
    // its defaults, in order.
    for (int16_t d = 1; d <= p.NumberOfDefaultValues(); ++d) p.AddCurrentValue(p.GetNthDefaultValue(d));
  }
}

void LogOn(CrReport& report, const CompanySettings& s) {
  // A report without a database has no tables and gets no logon.
  auto tables = report.Database() ? report.Database()->Tables() : nullptr;
  for (int32_t t = 1; tables && t <= tables->Count(); ++t)
    tables->Item(t)->SetLogOnInfo(s.servidor, s.baseDados, s.utilizador, s.password);
}

}  // namespace

qt::TemplateDesigner* OpenDesigner(HostPlatform& host, const std::string& company, const std::string& path,
                                   QWidget* parent) {
  const Platform& platform = host.platform();
  qt::DesignerServices services;
  // Every call reads the settings again and opens a fresh connection of the host's own.
  services.columns = [&platform, company](const engine::TableDef& table) {
    const CompanySettings s = ReadCompany(platform, company);
    auto ligacao = OpenCompany(platform, s, company);
    RecordsetPtr rs;
    // WHERE 1 = 0 returns no rows, only the table's columns with their names and types.
    ligacao->ExecutarConsulta("", "SELECT * FROM " + engine::QuoteIdentifier(table.name) + " WHERE 1 = 0", rs, true, 0);
    std::vector<qt::DesignerColumn> out;
    for (int32_t i = 0; rs && i < rs->FieldCount(); ++i)
      out.push_back({rs->Field(i).name, TypeName(rs->Field(i).type)});
    return out;
  };
  services.place = [&platform](QWidget& w, bool opening) { Place(platform, w, opening); };
  // The preview runs the template through the runtime as a job would: the
  // company's logon on every table, subreports' too, and the starting values.
  services.layOut = [&platform, company, path, app = std::shared_ptr<CrApplication>()](
                        std::shared_ptr<const engine::Template> t) mutable {
    const CompanySettings s = ReadCompany(platform, company);
    if (!app) app = std::dynamic_pointer_cast<CrApplication>(Need(platform.factory).CreateObject(kCrystalApplication10));
    // Raised when the factory returns nothing, or an object of another kind.
    if (!app) Raise(err::kCannotCreateObject, "Tarvonel.Designer");
    auto report = engine::OpenTemplate(*app, t);
    LogOn(*report, s);
    auto areas = report->Areas();
    // Subreports are found by walking every object of every section of every area, and each gets
    // the same logon.
    for (int32_t a = 1; areas && a <= areas->Count(); ++a) {
      auto sections = areas->Item(a)->Sections();
      for (int32_t n = 1; n <= sections->Count(); ++n) {
        auto objects = sections->Item(n)->ReportObjects();
        for (int32_t o = 1; o <= objects->Count(); ++o)
          if (objects->Item(o)->Kind() == crkind::kSubreport) LogOn(*objects->Item(o)->OpenSubreport(), s);
      }
    }
    // The template's own file name is preferred; path is used when the template has none.
    PreviewValues(*report, t->fileName.empty() ? path : t->fileName, *platform.regional);
    return engine::LayOut(*report);
  };
  auto* window = new qt::TemplateDesigner(path, std::move(services), parent);
  // With a parent, the Window flag makes the designer a separate top-level window rather than a
  // widget inside the parent.
  if (parent != nullptr) window->setWindowFlag(Qt::Window);
  window->show();
  return window;
}

Outcome DesignWindow(const Args& args, const GlobalOptions& global) {
  const CommandLine cl(args, {"company"}, {"help"});
  if (cl.Has("help")) {
    std::cout << Tr(kDesignUsagePt, kDesignUsage);
    return Outcome::kOk;
  }
  if (cl.Positional().size() > 1)
    throw UsageError(Tr("argumento inesperado '", "unexpected argument '") + cl.Positional()[1] + "'");
  const std::string path = cl.Positional().empty() ? std::string() : cl.Positional()[0];
  // The company defaults to "01".
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);
  if (!path.empty()) {
    // The template is loaded once here so a bad path fails before any window opens. An invalid
    // template maps to kTemplate, and any other error to kNotFound.
    try {
      (void)engine::LoadTemplate(path);
    } catch (const Error& e) {
      throw HostFailure(e.Number() == engine::err::kInvalidTemplate ? Outcome::kTemplate : Outcome::kNotFound,
                        Tr("não foi possível abrir o mapa ", "cannot open the template ") + path +
                            (English() ? "\n" : ": ") + e.Description());
    }
  }
  // Only the Qt interface can show the designer, so a console-only choice is refused.
  if (ChooseUi(global.ui) != UiKind::Qt)
    throw UsageError(Tr("o desenhador precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY)",
                        "the designer needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  // The library's folder becomes the plug-in folder in the host options.
  PluginLibrary library(DefaultLibraryPath());
  HostOptions options = OptionsFrom(cl, library.Folder(), global);
  options.ui = UiKind::Qt;
  HostPlatform host(options);
  qt::EnsureQtWidgets();
  qt::TemplateDesigner* window = OpenDesigner(host, company, path, nullptr);
  // Destroying the designer's window ends the event loop with 0, so exec returns and the command
  // finishes with kOk.
  QObject::connect(window, &QObject::destroyed, [] { QCoreApplication::exit(0); });
  return QApplication::exec() == 0 ? Outcome::kOk : Outcome::kFailure;
}

}  // namespace tarvonel::host
