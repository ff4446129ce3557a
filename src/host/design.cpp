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
#include "engine/template/template_loader.h"
#include "host/command_line.h"
#include "host/company.h"
#include "host/language.h"
#include "host/plugin_library.h"
#include "host/run_support.h"
#include "host/window_positions.h"
#include "platform/recordset.h"

namespace tarvonel::host {

namespace {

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
  auto bag = std::make_shared<PropertyBag>();
  const QRect g = w.geometry();
  bag->Set("Left", Variant(qt::TwipsX(g.x())))
      .Set("Top", Variant(qt::TwipsY(g.y())))
      .Set("Width", Variant(qt::TwipsX(g.width())))
      .Set("Height", Variant(qt::TwipsY(g.height())))
      .Set("WindowState", Variant(int16_t(w.isMaximized() ? 2 : w.isMinimized() ? 1 : 0)))
      .OnCall("Move", [&w](std::span<Variant> a) {
        if (a.size() == 4)
          w.setGeometry(qt::PixelsX(a[0].AsLong()), qt::PixelsY(a[1].AsLong()), qt::PixelsX(a[2].AsLong()),
                        qt::PixelsY(a[3].AsLong()));
        return Variant();
      });
  PlaceObject(platform, bag, "frmDesenhador", opening, 9000, 6000);
  if (opening && CLng(bag->Get("WindowState"), Need(platform.regional)) == 2) w.setWindowState(Qt::WindowMaximized);
}

}  // namespace

qt::TemplateDesigner* OpenDesigner(HostPlatform& host, const std::string& company, const std::string& path,
                                   QWidget* parent) {
  const Platform& platform = host.platform();
  qt::DesignerServices services;
  services.columns = [&platform, company](const engine::TableDef& table) {
    const CompanySettings s = ReadCompany(platform, company);
    auto ligacao = OpenCompany(platform, s, company);
    RecordsetPtr rs;
    ligacao->ExecutarConsulta("", "SELECT * FROM " + engine::QuoteIdentifier(table.name) + " WHERE 1 = 0", rs, true, 0);
    std::vector<qt::DesignerColumn> out;
    for (int32_t i = 0; rs && i < rs->FieldCount(); ++i)
      out.push_back({rs->Field(i).name, TypeName(rs->Field(i).type)});
    return out;
  };
  services.place = [&platform](QWidget& w, bool opening) { Place(platform, w, opening); };
  auto* window = new qt::TemplateDesigner(path, std::move(services), parent);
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
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);
  if (!path.empty()) {
    try {
      (void)engine::LoadTemplate(path);
    } catch (const Error& e) {
      throw HostFailure(e.Number() == engine::err::kInvalidTemplate ? Outcome::kTemplate : Outcome::kNotFound,
                        Tr("não foi possível abrir o mapa ", "cannot open the template ") + path +
                            (English() ? "\n" : ": ") + e.Description());
    }
  }
  if (ChooseUi(global.ui) != UiKind::Qt)
    throw UsageError(Tr("o desenhador precisa de um ecrã (DISPLAY ou WAYLAND_DISPLAY)",
                        "the designer needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  PluginLibrary library(DefaultLibraryPath());
  HostOptions options = OptionsFrom(cl, library.Folder(), global);
  options.ui = UiKind::Qt;
  HostPlatform host(options);
  qt::EnsureQtWidgets();
  qt::TemplateDesigner* window = OpenDesigner(host, company, path, nullptr);
  QObject::connect(window, &QObject::destroyed, [] { QCoreApplication::exit(0); });
  return QApplication::exec() == 0 ? Outcome::kOk : Outcome::kFailure;
}

}  // namespace tarvonel::host
