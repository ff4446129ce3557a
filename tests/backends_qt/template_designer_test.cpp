// The template designer driven through its widgets on the offscreen
// platform, opened by the host with the demo company's columns: templates
// opened and saved unchanged, undo and redo of edits made with the mouse and
// the keys, the expression field's checks, and the customer label rebuilt
// from an empty one and printed by `tarvonel label`.
#include <QAction>
#include <QDropEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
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
#include "engine/template/template_loader.h"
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


// The preview's next layout after a change, within a generous wait.
void WaitForLayout(TemplateDesigner* w, int after) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->Preview().Layouts() > after; }, 20000)) << "no new layout";
}

const engine::TextItem* TextOnPage(const engine::Document& d, const std::string& text) {
  for (const engine::PageItem& i : d.pages.at(0).items)
    if (const auto* t = std::get_if<engine::TextItem>(&i); t && t->text == text) return t;
  return nullptr;
}

// Where the ink of a line of text starts in the image of a page `pageWidth`
// twips wide, in twips: the leftmost dark pixel in the rows of [top, bottom).
double InkStart(const QImage& image, int32_t pageWidth, double top, double bottom) {
  const double scale = double(image.width()) / pageWidth;
  for (int x = 0; x < image.width(); ++x)
    for (int y = std::max(0, int(top * scale)); y < std::min(int(bottom * scale), image.height()); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x / scale;
  return -1;
}

// The listing laid out with the demo company's rows and the dates of its
// parameter file: the title moved 40 mm to the right moves its ink as far.
TEST_F(Designer, ThePreviewFollowsAChangeWithTheCompanysData) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Vendas.rpt");
  WaitForLayout(w, 0);
  ASSERT_NE(w->Preview().Shown(), nullptr) << Child<QListWidget>(w, "errosPrevia")->item(0)->text().toStdString();
  const engine::Document& first = *w->Preview().Shown();  // gone with the next layout
  ASSERT_GE(first.pages.size(), 1u);
  // Rows came from the company: a customer of the default list is on page one.
  EXPECT_NE(TextOnPage(first, "C0051"), nullptr);
  const engine::TextItem* title = TextOnPage(first, "Listagem de Vendas");
  ASSERT_NE(title, nullptr);
  const int32_t pageWidth = first.size.width;
  const double titleX = title->x, top = title->y, bottom = title->y + title->height;
  const double inkBefore = InkStart(w->Preview().PageImage(), pageWidth, top, bottom);
  EXPECT_NEAR(inkBefore, titleX, 200);

  const int layouts = w->Preview().Layouts();
  w->Document().Select({{0, 0, 0}});
  TypeNumber(w, "propX", 40);
  WaitForLayout(w, layouts);
  ASSERT_NE(w->Preview().Shown(), nullptr);
  const engine::TextItem* moved = TextOnPage(*w->Preview().Shown(), "Listagem de Vendas");
  ASSERT_NE(moved, nullptr);
  const int32_t mm40 = designer::ToTwips(40, designer::Unit::Millimetre);
  EXPECT_NEAR(moved->x - titleX, mm40, 1);
  // Two pixels of the image either way.
  const QImage& after = w->Preview().PageImage();
  EXPECT_NEAR(InkStart(after, pageWidth, top, bottom) - inkBefore, mm40, 2.0 * pageWidth / after.width());
}

// A formula that parses but cannot be worked out for a row: the engine's
// message under the preview, and a click on it selects the field at fault.
TEST_F(Designer, APreviewFaultSelectsItsObject) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Vendas.rpt");
  WaitForLayout(w, 0);
  Trigger(w, "actInserirFormula");
  ASSERT_EQ(w->Document().Selection().size(), 1u);
  const designer::ObjectRef formula = w->Document().Selection().front();
  const int layouts = w->Preview().Layouts();
  TypeText(w, "propFormula", "Vendas.Total * Clientes.Nome");
  ASSERT_TRUE(w->Document().Object(formula)->formula);
  WaitForLayout(w, layouts);
  auto* faults = Child<QListWidget>(w, "errosPrevia");
  ASSERT_EQ(faults->count(), 1);
  EXPECT_TRUE(faults->isVisible());
  EXPECT_TRUE(faults->item(0)->text().contains("Vendas.Total * Clientes.Nome")) << faults->item(0)->text().toStdString();
  EXPECT_EQ(w->Preview().Shown(), nullptr);

  w->Document().Select({{0, 0, 0}});
  QTest::mouseClick(faults->viewport(), Qt::LeftButton, {}, faults->visualItemRect(faults->item(0)).center());
  EXPECT_EQ(w->Document().Selection(), std::vector<designer::ObjectRef>{formula});

  // Mended by undo, the preview comes back and the list goes.
  const int again = w->Preview().Layouts();
  Trigger(w, "actDesfazer");
  WaitForLayout(w, again);
  EXPECT_NE(w->Preview().Shown(), nullptr);
  EXPECT_FALSE(faults->isVisible());
}

TEST_F(Designer, TheLabelSheetDialogPutsTheLabelOnASheet) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Crpt_Etiq.rpt");
  const int before = w->Canvas().minimumWidth();
  testing::WhenShown("frmFolhaEtiquetas", [](QWidget* dialog) {
    auto* sheet = Child<QComboBox>(dialog, "folha");
    sheet->setCurrentIndex(sheet->findData("a4-3x8"));
    auto* first = Child<QSpinBox>(dialog, "primeiraPosicao");
    first->selectAll();
    QTest::keyClicks(first, "5");
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  Trigger(w, "actFolhaEtiquetas");
  const engine::Template& t = w->Document().Model();
  ASSERT_TRUE(t.labels);
  EXPECT_EQ(t.labels->stock, "a4-3x8");
  EXPECT_EQ(t.labels->firstPosition, 5);
  // The canvas now shows the whole A4 sheet, wider than the 100 mm label.
  EXPECT_GT(w->Canvas().minimumWidth(), before * 3 / 2);
  Trigger(w, "actGuardar");
  EXPECT_EQ(engine::LoadTemplate(folder / "Crpt_Etiq.rpt").labels->stock, "a4-3x8");
  // One command: undone, the single label again.
  Trigger(w, "actDesfazer");
  EXPECT_FALSE(w->Document().Model().labels);
}

// Closed, the window's place goes to janelas.ini; opened again, it is there.
TEST_F(Designer, TheWindowOpensWhereItWasLeft) {
  TemplateDesigner* w = Open(kExamples / "demo" / "Crpt_Etiq.rpt");
  const QRect left(60, 50, 700, 500);  // within the offscreen 800 x 600 screen
  w->setGeometry(left);
  QPointer<TemplateDesigner> closing(w);
  ASSERT_TRUE(w->close());  // unchanged: no question, and deleted
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closing.isNull());
  const std::string ini = TempFolder::Read(folder / "config/tarvonel/janelas.ini");
  EXPECT_NE(ini.find("[frmDesenhador]"), std::string::npos) << ini;
  TemplateDesigner* again = Open(kExamples / "demo" / "Crpt_Etiq.rpt");
  EXPECT_EQ(again->geometry(), left);
}

// `tarvonel label` for C0042 with the label template `label`, from a plug-in
// folder of its own: the PDF's words with their boxes (pdftotext -bbox).
struct Word {
  std::string text;
  double x, y;
};
std::vector<Word> PrintedWords(const TempFolder& folder, const std::string& name, const fs::path& label) {
  const fs::path plugin = folder / name;
  fs::create_directories(plugin / "pdf");
  for (const char* f : {"libtarvonel.so", "BELMOR.01", "empresa01.db"}) fs::copy_file(kLib / f, plugin / f);
  fs::copy_file(label, plugin / "Crpt_Etiq.rpt");
  const std::string command = "TARVONEL_LIBRARY='" + (plugin / "libtarvonel.so").string() + "' '" + TARVONEL_HOST +
                              "' label --customer C0042 --printer 'Tarvonel PDF' --pdf-dir '" +
                              (plugin / "pdf").string() + "' </dev/null 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << out;
  }
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(plugin / "pdf")) pdfs.push_back(e.path());
  EXPECT_EQ(pdfs.size(), 1u) << out;
  if (pdfs.empty()) return {};
  std::string html;
  if (FILE* p = ::popen(("pdftotext -bbox '" + pdfs[0].string() + "' -").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) html.append(buf, n);
    ::pclose(p);
  }
  static const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  std::vector<Word> words;
  for (auto it = word.globalMatch(QString::fromStdString(html)); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(3).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble()});
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::tie(a.y, a.x) < std::tie(b.y, b.x);
  });
  return words;
}

// The demo label made again in the designer from a template with its paper,
// table and parameter but no objects: the columns dragged from the data
// panel, a Code 128 from the toolbar, places typed in millimetres, fonts and
// alignment set in the properties; saved, printed, and its words where the
// shipped label's are, within half a millimetre.
TEST_F(Designer, TheCustomerLabelRebuiltFromAnEmptyOnePrintsAsTheShippedOne) {
  TemplateDesigner* w = Open(kFixtures / "etiqueta_vazia.rpt");
  DesignerCanvas& canvas = w->Canvas();
  auto* tree = Child<QTreeWidget>(w, "dados");
  const SectionRef section{0, 0};
  auto dragColumn = [&](const QString& column, int32_t x, int32_t y) {
    QModelIndex found;
    QAbstractItemModel* model = tree->model();
    for (int t = 0; t < model->rowCount(); ++t)
      for (int c = 0; c < model->rowCount(model->index(t, 0)); ++c) {
        const QModelIndex i = model->index(c, 0, model->index(t, 0));
        if (i.data(Qt::UserRole).toString() == column) found = i;
      }
    ASSERT_TRUE(found.isValid()) << column.toStdString() << " is not in the data panel";
    std::unique_ptr<QMimeData> mime(model->mimeData({found}));
    ASSERT_TRUE(mime);
    const QPoint at = canvas.PixelOf(section, x, y) + QPoint(1, 1);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &drop);
  };
  auto font = [&](const QString& family, double size) {
    QLineEdit* e = Child<QComboBox>(w, "propFonte")->lineEdit();
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, family);
    QTest::keyClick(e, Qt::Key_Return);
    TypeNumber(w, "propTamanho", size);
  };

  dragColumn("Clientes.Nome", 0, 0);
  TypePlace(w, 0, 0, 5329, 330);
  font("DejaVu Sans", 12);
  QTest::keyClick(Child<QCheckBox>(w, "propNegrito"), Qt::Key_Space);
  dragColumn("Clientes.Morada", 0, 400);
  TypePlace(w, 0, 400, 5329, 280);
  dragColumn("Clientes.CodigoPostal", 0, 690);
  TypePlace(w, 0, 690, 1300, 280);
  dragColumn("Clientes.Localidade", 1350, 690);
  TypePlace(w, 1350, 690, 3979, 280);
  dragColumn("Clientes.Pais", 0, 980);
  TypePlace(w, 0, 980, 5329, 280);
  Trigger(w, "actInserirCodigo");
  EXPECT_EQ(Child<QComboBox>(w, "propSimbologia")->currentText(), "Code 128");
  TypeText(w, "propConteudo", "Clientes.Cliente");
  TypePlace(w, 0, 1400, 3400, 850);
  dragColumn("Clientes.Cliente", 0, 2280);
  TypePlace(w, 0, 2280, 3400, 260);
  font("DejaVu Sans Mono", 9);
  auto* align = Child<QComboBox>(w, "propAlinhamento");
  QTest::keyClick(align, Qt::Key_Down);
  EXPECT_EQ(align->currentText(), "Ao centro");
  Trigger(w, "actGuardar");
  EXPECT_FALSE(w->isWindowModified());

  // The saved template holds what the shipped one does, object for object.
  const engine::Template made = engine::LoadTemplate(folder / "etiqueta_vazia.rpt");
  const engine::Template shipped = engine::LoadTemplate((kExamples / "demo" / "Crpt_Etiq.rpt").string());
  ASSERT_EQ(made.areas.size(), 1u);
  EXPECT_EQ(made.areas[0].sections[0].height, 2609);
  const auto& mine = made.areas[0].sections[0].objects;
  const auto& theirs = shipped.areas[0].sections[0].objects;
  ASSERT_EQ(mine.size(), theirs.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    EXPECT_EQ(designer::DesignDocument::Bounds(mine[i]), designer::DesignDocument::Bounds(theirs[i])) << i;
    EXPECT_EQ(mine[i].font, theirs[i].font) << i;
    EXPECT_EQ(mine[i].column, theirs[i].column) << i;
  }

  const std::vector<Word> printed = PrintedWords(folder, "desenhada", folder / "etiqueta_vazia.rpt");
  const std::vector<Word> wanted = PrintedWords(folder, "original", kExamples / "demo" / "Crpt_Etiq.rpt");
  ASSERT_GE(wanted.size(), 5u);
  ASSERT_EQ(printed.size(), wanted.size());
  const double halfMm = 72 / 25.4 / 2;  // points
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(printed[i].text, wanted[i].text);
    EXPECT_NEAR(printed[i].x, wanted[i].x, halfMm) << wanted[i].text;
    EXPECT_NEAR(printed[i].y, wanted[i].y, halfMm) << wanted[i].text;
  }
}

}  // namespace
}  // namespace tarvonel::qt
