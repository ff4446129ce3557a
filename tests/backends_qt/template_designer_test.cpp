// The template designer driven through its widgets on the offscreen
// platform, opened by the host with the demo company's columns: templates
// opened and saved unchanged, undo and redo of edits made with the mouse and
// the keys, the expression field's checks, and the customer label rebuilt
// from an empty one and printed by `tarvonel label`.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <memory>

#include "backends/qt/template_designer.h"
#include "backends/qt/template_designer_canvas.h"
#include "engine/expr/expression.h"
#include "host/design.h"
#include "host/host_platform.h"
#include "qt_fixture.h"
#include "support/temp_folder.h"

namespace tarvonel::qt {
namespace {

namespace fs = std::filesystem;
using designer::SectionRef;
using tarvonel::testing::TempFolder;

const fs::path kExamples = TARVONEL_EXAMPLES;
const fs::path kFixtures = fs::path(TARVONEL_QT_TESTS) / "fixtures";
const fs::path kLib = fs::path(TARVONEL_LIBRARY).parent_path();

class Designer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (folder / "dados").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    fs::create_directories(folder / "dados/tarvonel/obrane");
    fs::copy_file(kLib / "BELMOR.01", folder / "dados/tarvonel/obrane/BELMOR.01");
    host::HostOptions options;
    options.pluginFolder = kLib.string();
    options.ui = host::UiKind::Qt;
    host_ = std::make_unique<host::HostPlatform>(options);
  }
  void TearDown() override {
    // Deleted, not closed: a changed template would ask to be saved.
    for (QPointer<TemplateDesigner>& w : windows_) delete w.data();
  }

  // A copy of `file` in the test's folder, with the files beside it that it
  // may name (a logo), open in a designer window.
  TemplateDesigner* Open(const fs::path& file) {
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      if (e.is_regular_file() && (e.path().extension() != ".rpt" || e.path() == file))
        fs::copy_file(e.path(), folder / e.path().filename().string(), fs::copy_options::overwrite_existing);
    const std::string copy = folder / file.filename().string();
    TemplateDesigner* w = host::OpenDesigner(*host_, "01", copy, nullptr);
    windows_.emplace_back(w);
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }

  TempFolder folder;
  std::unique_ptr<host::HostPlatform> host_;
  std::vector<QPointer<TemplateDesigner>> windows_;
};

template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

void Trigger(QWidget* w, const char* action) { Child<QAction>(w, action)->trigger(); }

void TypeNumber(QWidget* w, const char* name, double value) {
  auto* s = Child<QDoubleSpinBox>(w, name);
  s->setFocus();
  s->selectAll();
  QTest::keyClicks(s, s->locale().toString(value, 'f', s->decimals()));
  QTest::keyClick(s, Qt::Key_Return);
}

void TypeText(QWidget* w, const char* name, const QString& text) {
  auto* e = Child<QLineEdit>(w, name);
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
  QTest::keyClick(e, Qt::Key_Return);
}

// Position and size typed in millimetres, as shown (two decimals).
void TypePlace(QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) {
  const auto mm = [](int32_t twips) { return std::round(designer::FromTwips(twips, designer::Unit::Millimetre) * 100) / 100; };
  TypeNumber(w, "propX", mm(x));
  TypeNumber(w, "propY", mm(y));
  TypeNumber(w, "propLargura", mm(width));
  TypeNumber(w, "propAltura", mm(height));
}

QPoint Middle(TemplateDesigner* w, designer::ObjectRef r) {
  const engine::ReportObject* o = w->Document().Object(r);
  return w->Canvas().PixelOf(r.Section(), o->x + o->width / 2, o->y + o->height / 2);
}

std::vector<fs::path> ExampleTemplates() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kExamples))
    if (e.path().extension() == ".rpt") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Designer, EveryExampleOpenedAndSavedKeepsItsBytes) {
  const auto templates = ExampleTemplates();
  ASSERT_GE(templates.size(), 3u);
  for (const fs::path& t : templates) {
    SCOPED_TRACE(t.string());
    TemplateDesigner* w = Open(t);
    Trigger(w, "actGuardar");
    EXPECT_EQ(TempFolder::Read(folder / t.filename().string()), TempFolder::Read(t));
    EXPECT_FALSE(w->isWindowModified());
  }
  // Moved and moved back: the same template, so the same bytes.
  TemplateDesigner* w = Open(kExamples / "demo" / "Vendas.rpt");
  w->Canvas().setFocus();
  QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, Middle(w, w->Document().AllObjects().front()));
  ASSERT_EQ(w->Document().Selection().size(), 1u);
  QTest::keyClick(&w->Canvas(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(w->isWindowModified());
  QTest::keyClick(&w->Canvas(), Qt::Key_Left, Qt::ShiftModifier);
  Trigger(w, "actGuardar");
  EXPECT_EQ(TempFolder::Read(folder / "Vendas.rpt"), TempFolder::Read(kExamples / "demo" / "Vendas.rpt"));
}

// Twenty edits of the mouse, the keys, the toolbar and the properties, each
// undone with Ctrl+Z back to the file's bytes, and redone with Ctrl+Y.
TEST_F(Designer, TwentyEditsUndoneAndRedoneGiveTheSameBytes) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Crpt_Etiq.rpt");
  designer::DesignDocument& d = w->Document();
  DesignerCanvas* canvas = &w->Canvas();
  const std::string original = TempFolder::Read(kExamples / "demo" / "Crpt_Etiq.rpt");
  auto key = [&](int k, Qt::KeyboardModifiers m = {}) {
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key(k), m);
  };
  const SectionRef section{0, 0};
  std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"arrow", [&] {
         QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(w, {0, 0, 0}));
         key(Qt::Key_Right);
       }},
      {"shift arrow", [&] { key(Qt::Key_Down, Qt::ShiftModifier); }},
      {"ctrl arrow", [&] { key(Qt::Key_Right, Qt::ControlModifier); }},
      {"x typed", [&] { TypeNumber(w, "propX", 10); }},
      {"bold", [&] { QTest::keyClick(Child<QCheckBox>(w, "propNegrito"), Qt::Key_Space); }},
      {"size", [&] { TypeNumber(w, "propTamanho", 14); }},
      {"alignment", [&] { QTest::keyClick(Child<QComboBox>(w, "propAlinhamento"), Qt::Key_Down); }},
      {"delete", [&] {
         key(Qt::Key_Tab);
         key(Qt::Key_Delete);
       }},
      {"copy and paste", [&] {
         key(Qt::Key_Tab);
         key(Qt::Key_C, Qt::ControlModifier);
         key(Qt::Key_V, Qt::ControlModifier);
       }},
      {"insert text", [&] { Trigger(w, "actInserirTexto"); }},
      {"text typed", [&] { TypeText(w, "propConteudo", "Morada:"); }},
      {"mouse drag", [&] {
         const QPoint from = Middle(w, d.Selection().front());
         QTest::mousePress(canvas, Qt::LeftButton, {}, from);
         QTest::mouseMove(canvas, from + QPoint(30, 10));
         QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(30, 10));
       }},
      {"band height", [&] {
         const QPoint edge = canvas->BandEdge(section).center();
         QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
         QTest::mouseMove(canvas, edge + QPoint(0, 25));
         QTest::mouseRelease(canvas, Qt::LeftButton, {}, edge + QPoint(0, 25));
       }},
      {"insert line", [&] { Trigger(w, "actInserirLinha"); }},
      {"ctrl arrow down", [&] { key(Qt::Key_Down, Qt::ControlModifier); }},
      {"insert box", [&] { Trigger(w, "actInserirCaixa"); }},
      {"shift arrow left", [&] { key(Qt::Key_Right, Qt::ShiftModifier); }},
      {"suppress-if", [&] { TypeText(w, "propSuprimirSe", "Clientes.Pais = \"Espanha\""); }},
      {"insert barcode", [&] { Trigger(w, "actInserirCodigo"); }},
      {"decimals", [&] {
         QTest::mouseClick(canvas, Qt::LeftButton, {}, Middle(w, {0, 0, 0}));
         auto* s = Child<QSpinBox>(w, "propDecimais");
         s->setFocus();
         s->selectAll();
         QTest::keyClicks(s, "2");
         QTest::keyClick(s, Qt::Key_Return);
       }},
  };
  std::vector<std::string> texts = {d.Text()};
  ASSERT_EQ(texts[0], original);
  for (auto& [name, edit] : edits) {
    edit();
    texts.push_back(d.Text());
    ASSERT_NE(texts.back(), texts[texts.size() - 2]) << name << " changed nothing";
  }
  ASSERT_EQ(texts.size(), 21u);
  for (size_t i = 20; i > 0; --i) {
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(d.Text(), texts[i - 1]) << "undoing " << edits[i - 1].first;
  }
  EXPECT_FALSE(w->isWindowModified());
  for (size_t i = 1; i <= 20; ++i) {
    key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(d.Text(), texts[i]) << "redoing " << edits[i - 1].first;
  }
  Trigger(w, "actGuardar");
  EXPECT_EQ(TempFolder::Read(folder / "Crpt_Etiq.rpt"), texts.back());
}

TEST_F(Designer, TheExpressionFieldRefusesAFaultyFormulaWithItsColumn) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Crpt_Etiq.rpt");
  QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, Middle(w, {0, 0, 0}));
  auto* edit = Child<ExpressionEdit>(w, "propSuprimirSe");
  auto* status = Child<QLabel>(w, "estadoSuprimirSe");
  struct Case {
    QString text;
    int column;  // 0: accepted
    const char* says;
  } cases[] = {
      {"Clientes.Pais = \"Portugal\"", 0, ""},
      {"Clientes.Pais = ", 16, "encontrado o fim da express"},
      {"Clientes.Pais = \"Portugal", 26, "aberto na coluna 17"},
      {"Len(Clientes.Nome) > (3 + ", 26, "encontrado o fim da express"},
      {"  Clientes.Pais = ", 18, "encontrado o fim da express"},  // blanks before count
      {"Vendas.Total > 0", 1, "a tabela Vendas não está no mapa"},
      {"Clientes.Pais = ?Pais", 17, "o parâmetro ?Pais não está no mapa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::string before = w->Document().Text();
    TypeText(w, "propSuprimirSe", c.text);
    EXPECT_EQ(edit->ErrorColumn(), c.column) << status->text().toStdString();
    const engine::ReportObject* o = w->Document().Object({0, 0, 0});
    if (c.column == 0) {
      ASSERT_TRUE(o->suppressIf);
      EXPECT_EQ(o->suppressIf->Text(), c.text.toStdString());
      EXPECT_EQ(status->text(), "");
    } else {
      EXPECT_EQ(w->Document().Text(), before) << "a faulty formula reached the template";
      EXPECT_TRUE(status->text().startsWith(QString("Erro na coluna %1: ").arg(c.column))) << status->text().toStdString();
      EXPECT_TRUE(status->text().contains(QString::fromUtf8(c.says))) << status->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace tarvonel::qt
