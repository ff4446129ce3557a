/*
 * A report-template designer window: a canvas of the template's sections in the middle, a
 * properties panel and a live preview docked on the right, and a tree of the template's table
 * columns on the left. Every edit goes through the DesignDocument as a named command (Change,
 * Insert, SetBounds, Paste, Undo), and the document's onChanged hook calls the window's Refresh.
 * Refresh relays the canvas, reloads the properties, refills the data tree when the table list
 * changed, retitles undo and redo, and schedules the preview. The properties panel writes back
 * only when an edit is finished or a choice is made, and its updating_ flag blocks writes while it
 * loads values. ExpressionEdit parses formula text as it is typed and marks the column of the
 * first error.
 */
#include "backends/qt/template_designer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "backends/qt/template_designer_canvas.h"
#include "core/error.h"
#include "engine/expr/expression.h"
#include "engine/layout/label_sheet.h"
#include "engine/paint/barcode.h"

namespace tarvonel::qt {

using designer::ObjectRef;
using designer::SectionRef;

namespace {

// Converts a std::string to a QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
// The MIME type of a column dragged from the data tree; its payload is "Tabela.Coluna", a tab,
// then the column's type.
const char kColumnMime[] = "application/x-tarvonel-coluna";
constexpr int32_t kFieldHeight = 280;  // a line of 10-point text

}  // namespace

// Returns the field width in twips for a column type: 1440 (one inch) for the short types, and
// 4000 for every other type, unknown ones included.
int32_t FieldWidthFor(const std::string& type) {
  // Numbers and dates are short; texts take half a page's width.
  if (type == "número" || type == "moeda" || type == "data" || type == "hora" || type == "lógico") return 1440;
  return 4000;
}

// ---------------------------------------------------------------------------
// The expression field.

ExpressionEdit::ExpressionEdit(QLabel* status, QWidget* parent) : QLineEdit(parent), status_(status) {
  // Each change of text is checked again. editingFinished hands the text to accepted only when the
  // last check found no error.
  connect(this, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (errorColumn_ == 0 && accepted) accepted(text());
  });
}

// Blank text gives nullptr. A parse failure throws Error, which the callers in PropertiesPanel
// catch.
engine::ExpressionPtr ExpressionEdit::Parsed() const {
  const std::string s = text().trimmed().toStdString();
  if (s.empty()) return nullptr;
  return std::make_shared<const engine::Expression>(engine::Expression::Parse(s, "", {1, 1}));
}

void ExpressionEdit::Check() {
  // The error state is reset first, so text that now parses clears the red marking.
  errorColumn_ = 0;
  errorText_.clear();
  const std::string s = text().trimmed().toStdString();
  // Columns count from the first character typed, blanks before it included.
  static const QRegularExpression firstNonBlank("\\S");
  // lead counts the blanks before the first non-blank character; all-blank text makes indexOf
  // return -1, and the max turns that into 0.
  const int lead = static_cast<int>(std::max<qsizetype>(0, text().indexOf(firstNonBlank)));
  try {
    if (!s.empty()) {
      // The trimmed text is parsed, so positions count from its first character, and lead is added
      // back further down.
      const engine::Expression e = engine::Expression::Parse(s, "", {1, 1});
      // Names the loader would refuse, refused here first.
      if (template_ != nullptr)
        for (const engine::ExpressionReference& r : e.References()) {
          // Only the first reference naming a table or parameter the template lacks is reported.
          if (r.kind == engine::ExpressionReference::Kind::Column && !template_->FindTable(r.column.table)) {
            errorColumn_ = r.pos.column;
            errorText_ = "a tabela " + Q(r.column.table) + " não está no mapa";
            break;
          }
          if (r.kind == engine::ExpressionReference::Kind::Parameter && !template_->FindParameter(r.parameter)) {
            errorColumn_ = r.pos.column;
            errorText_ = "o parâmetro ?" + Q(r.parameter) + " não está no mapa";
            break;
          }
        }
    }
  } catch (const Error& e) {
    // A parser message ending in "coluna N: text" gives both the column and the message. Any other
    // message marks column 1 with the whole description.
    static const QRegularExpression where("coluna (\\d+): (.*)$", QRegularExpression::DotMatchesEverythingOption);
    const QString description = Q(e.Description());
    const auto m = where.match(description);
    // The column is at least 1, so a matched message still counts as an error.
    errorColumn_ = m.hasMatch() ? std::max(1, m.captured(1).toInt()) : 1;
    errorText_ = m.hasMatch() ? m.captured(2) : description;
  }
  // Two leading blanks and an error at parsed column 4 give column 6 in the typed text.
  if (errorColumn_ > 0) errorColumn_ += lead;
  QPalette pal = palette();
  // The field turns pink while in error and returns to the application palette's base colour
  // otherwise.
  pal.setColor(QPalette::Base, errorColumn_ > 0 ? QColor(255, 225, 225) : QApplication::palette().color(QPalette::Base));
  setPalette(pal);
  if (status_ != nullptr) {
    status_->setText(errorColumn_ > 0 ? QString("Erro na coluna %1: %2").arg(errorColumn_).arg(errorText_) : QString());
    status_->setStyleSheet(errorColumn_ > 0 ? "color: #b00000" : "");
  }
  // The tooltip repeats the status text, and stays empty when there is no status label.
  setToolTip(status_ != nullptr ? status_->text() : QString());
}

// ---------------------------------------------------------------------------
// The properties panel.

class PropertiesPanel : public QWidget {
 public:
  // Builds one form row per property. Each editor writes back through Apply, or through
  // ApplyBounds for the four geometry boxes, and Refresh fills them from the first selected
  // object.
  PropertiesPanel(designer::DesignDocument& doc, DesignerCanvas& canvas, QWidget* parent)
      : QWidget(parent), doc_(doc), canvas_(canvas) {
    setObjectName("propriedades");
    auto* form = new QFormLayout(this);
    title_ = new QLabel("Nada selecionado", this);
    title_->setObjectName("propObjeto");
    form->addRow(title_);
    for (auto [spin, name, label] : {std::tuple{&x_, "propX", "&X"}, {&y_, "propY", "&Y"},
                                     {&w_, "propLargura", "&Largura"}, {&h_, "propAltura", "Altu&ra"}}) {
      *spin = new QDoubleSpinBox(this);
      (*spin)->setObjectName(name);
      (*spin)->setKeyboardTracking(false);
      form->addRow(label, *spin);
      // All four geometry boxes share this handler, so finishing an edit in any of them applies
      // the whole rectangle.
      connect(*spin, &QDoubleSpinBox::editingFinished, this, [this] { ApplyBounds(); });
    }
    content_ = new QLineEdit(this);
    content_->setObjectName("propConteudo");
    content_->setToolTip("O texto de um texto; Tabela.Coluna ou ?Parâmetro de um campo ou código de barras");
    form->addRow("&Conteúdo", content_);
    connect(content_, &QLineEdit::editingFinished, this, [this] { ApplyContent(); });
    family_ = new QComboBox(this);
    family_->setObjectName("propFonte");
    // The family box is editable. A typed name is applied when its line edit finishes, and a name
    // picked from the list is applied on activation.
    family_->setEditable(true);
    family_->addItems({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans", "Liberation Serif"});
    form->addRow("&Fonte", family_);
    connect(family_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
      // The family text is read when the signal fires, since the inner lambda is created inside
      // the handler.
      Apply("Fonte", [f = family_->currentText().toStdString()](engine::ReportObject& o) { o.font.family = f; });
    });
    connect(family_, &QComboBox::activated, this, [this] {
      Apply("Fonte", [f = family_->currentText().toStdString()](engine::ReportObject& o) { o.font.family = f; });
    });
    size_ = new QDoubleSpinBox(this);
    size_->setObjectName("propTamanho");
    size_->setRange(1, 200);
    size_->setDecimals(1);
    size_->setSuffix(" pt");
    size_->setKeyboardTracking(false);
    form->addRow("&Tamanho", size_);
    connect(size_, &QDoubleSpinBox::editingFinished, this, [this] {
      Apply("Tamanho", [v = size_->value()](engine::ReportObject& o) { o.font.size = v; });
    });
    bold_ = Check("propNegrito", "&Negrito", form, [](engine::ReportObject& o, bool v) { o.font.bold = v; });
    italic_ = Check("propItalico", "&Itálico", form, [](engine::ReportObject& o, bool v) { o.font.italic = v; });
    align_ = new QComboBox(this);
    align_->setObjectName("propAlinhamento");
    align_->addItems({"À esquerda", "Ao centro", "À direita"});
    form->addRow("Ali&nhamento", align_);
    // The row index is cast straight to engine::Align, so the order of this list must match that
    // enum's values.
    connect(align_, &QComboBox::activated, this, [this](int i) {
      Apply("Alinhamento", [i](engine::ReportObject& o) { o.align = static_cast<engine::Align>(i); });
    });
    decimals_ = new QSpinBox(this);
    decimals_->setObjectName("propDecimais");
    // The minimum, -1, is shown as the special text "as precisas".
    decimals_->setRange(-1, 15);
    decimals_->setSpecialValueText("as precisas");
    decimals_->setKeyboardTracking(false);
    form->addRow("Casas &decimais", decimals_);
    connect(decimals_, &QSpinBox::editingFinished, this, [this] {
      Apply("Casas decimais", [v = decimals_->value()](engine::ReportObject& o) { o.decimals = v; });
    });
    shrink_ = new QDoubleSpinBox(this);
    shrink_->setObjectName("propEncolher");
    // The minimum, 0, is shown as "não encolhe".
    shrink_->setRange(0, 72);
    shrink_->setDecimals(1);
    shrink_->setSpecialValueText("não encolhe");
    shrink_->setSuffix(" pt");
    shrink_->setKeyboardTracking(false);
    form->addRow("&Encolher até", shrink_);
    connect(shrink_, &QDoubleSpinBox::editingFinished, this, [this] {
      Apply("Encolher", [v = shrink_->value()](engine::ReportObject& o) { o.shrinkTo = v; });
    });
    grow_ = Check("propCrescer", "Cre&scer", form, [](engine::ReportObject& o, bool v) { o.grow = v; });
    symbology_ = new QComboBox(this);
    symbology_->setObjectName("propSimbologia");
    for (const engine::SymbologyNames& s : engine::Symbologies())
      symbology_->addItem(s.name, static_cast<int>(s.symbology));
    form->addRow("Sim&bologia", symbology_);
    connect(symbology_, &QComboBox::activated, this, [this] {
      const auto sym = static_cast<engine::Symbology>(symbology_->currentData().toInt());
      Apply("Simbologia", [sym](engine::ReportObject& o) { o.symbology = sym; });
    });
    readable_ = Check("propLegivel", "Texto &legível", form,
                      [](engine::ReportObject& o, bool v) { o.humanReadable = v; });
    formulaStatus_ = new QLabel(this);
    formulaStatus_->setObjectName("estadoFormula");
    formulaStatus_->setWordWrap(true);
    formula_ = new ExpressionEdit(formulaStatus_, this);
    formula_->setObjectName("propFormula");
    form->addRow("F&órmula", formula_);
    form->addRow(formulaStatus_);
    // Only formula text that parses and is not blank is applied, and applying it also turns the
    // field into a formula field. A parse error is dropped here because the field already shows
    // it.
    formula_->accepted = [this](const QString&) {
      try {
        engine::ExpressionPtr e = formula_->Parsed();
        if (!e) return;
        Apply("Fórmula", [e](engine::ReportObject& o) {
          o.source = engine::FieldSource::Formula;
          o.formula = e;
        });
      } catch (const Error&) {
      }
    };
    suppressStatus_ = new QLabel(this);
    suppressStatus_->setObjectName("estadoSuprimirSe");
    suppressStatus_->setWordWrap(true);
    suppress_ = new ExpressionEdit(suppressStatus_, this);
    suppress_->setObjectName("propSuprimirSe");
    form->addRow("Su&primir se", suppress_);
    form->addRow(suppressStatus_);
    // Blank text gives a null expression here, so clearing the field removes the suppress
    // condition.
    suppress_->accepted = [this](const QString&) {
      try {
        engine::ExpressionPtr e = suppress_->Parsed();
        Apply("Suprimir se", [e](engine::ReportObject& o) { o.suppressIf = e; });
      } catch (const Error&) {
      }
    };
    Refresh();
  }

  // updating_ is set while values are loaded because setChecked emits toggled, and without the
  // flag every load would issue commands.
  void Refresh() {
    updating_ = true;
    const auto& sel = doc_.Selection();
    // The panel shows the first selected object. Apply changes every selected object, but
    // ApplyBounds changes only this first one.
    const engine::ReportObject* o = sel.empty() ? nullptr : doc_.Object(sel.front());
    for (QWidget* w : findChildren<QWidget*>())
      if (w != title_) w->setEnabled(o != nullptr);
    formula_->SetTemplate(&doc_.Model());
    suppress_->SetTemplate(&doc_.Model());
    const designer::Unit unit = canvas_.Unit();
    for (QDoubleSpinBox* s : {x_, y_, w_, h_}) {
      s->setDecimals(designer::UnitDecimals(unit));
      // The geometry boxes range up to 200000 twips, expressed in the current unit.
      s->setRange(0, designer::FromTwips(200000, unit));
      s->setSuffix(QString(" ") + designer::UnitSymbol(unit));
    }
    if (o == nullptr) {
      title_->setText("Nada selecionado");
      updating_ = false;
      return;
    }
    title_->setText(sel.size() == 1 ? Kind(*o) : QString("%1 objetos; o primeiro: %2").arg(sel.size()).arg(Kind(*o)));
    x_->setValue(designer::FromTwips(o->x, unit));
    y_->setValue(designer::FromTwips(o->y, unit));
    w_->setValue(designer::FromTwips(o->width, unit));
    h_->setValue(designer::FromTwips(o->height, unit));
    content_->setText(Content(*o));
    family_->setCurrentText(Q(o->font.family));
    size_->setValue(o->font.size);
    bold_->setChecked(o->font.bold);
    italic_->setChecked(o->font.italic);
    align_->setCurrentIndex(static_cast<int>(o->align));
    decimals_->setValue(o->decimals);
    shrink_->setValue(o->shrinkTo);
    grow_->setChecked(o->grow);
    // A symbology not in the list makes findData return -1, which leaves the combo with no current
    // item.
    symbology_->setCurrentIndex(symbology_->findData(static_cast<int>(o->symbology)));
    readable_->setChecked(o->humanReadable);
    symbology_->setEnabled(o->kind == engine::objectkind::kBarcode);
    readable_->setEnabled(o->kind == engine::objectkind::kBarcode);
    formula_->setEnabled(o->kind == engine::objectkind::kField);
    formula_->setText(o->formula ? Q(o->formula->Text()) : QString());
    suppress_->setText(o->suppressIf ? Q(o->suppressIf->Text()) : QString());
    updating_ = false;
  }

 private:
  // Returns the panel's title for the object's kind; an unknown kind gives "Objeto".
  static QString Kind(const engine::ReportObject& o) {
    namespace k = engine::objectkind;
    switch (o.kind) {
      case k::kText: return "Texto";
      case k::kField: return o.source == engine::FieldSource::Formula ? "Campo de fórmula" : "Campo";
      case k::kLine: return "Linha";
      case k::kBox: return "Caixa";
      case k::kImage: return "Imagem";
      case k::kBarcode: return "Código de barras";
      case k::kSubreport: return "Sub-relatório";
    }
    return "Objeto";
  }

  // The reverse of ApplyContent: "?name" for a parameter and "Tabela.Coluna" for a column. An
  // image shows its file when it has one.
  static QString Content(const engine::ReportObject& o) {
    if (o.kind == engine::objectkind::kText) return Q(o.text);
    if (o.kind == engine::objectkind::kImage && !o.imageFile.empty()) return Q(o.imageFile);
    if (o.source == engine::FieldSource::Parameter) return "?" + Q(o.parameter);
    if (o.source == engine::FieldSource::Column) return Q(o.column.Text());
    return {};
  }

  // Adds a checkbox row. Its command name is the label without the &, so "&Negrito" gives
  // "Negrito".
  QCheckBox* Check(const char* name, const char* label, QFormLayout* form,
                   std::function<void(engine::ReportObject&, bool)> set) {
    auto* box = new QCheckBox(label, this);
    box->setObjectName(name);
    form->addRow(box);
    connect(box, &QCheckBox::toggled, this, [this, set, label](bool on) {
      if (updating_) return;
      Apply(QString(label).remove('&').toStdString(), [set, on](engine::ReportObject& o) { set(o, on); });
    });
    return box;
  }

  // One command over every selected object.
  void Apply(const std::string& name, const std::function<void(engine::ReportObject&)>& set) {
    if (updating_ || doc_.Selection().empty()) return;
    // The selection is copied before the change, so the callback walks a fixed list of objects.
    const auto sel = doc_.Selection();
    try {
      // Every selected object is changed within one named command.
      doc_.Change(name, [&](engine::Template& t) {
        for (ObjectRef r : sel) set(t.areas[size_t(r.area)].sections[size_t(r.section)].objects[size_t(r.object)]);
      });
    } catch (const Error& e) {
      // A change the document refuses is reported in a warning.
      QMessageBox::warning(this, "Propriedades", Q(e.Description()));
    }
  }

  // Writes only the first selected object's rectangle, converting the four boxes from the current
  // unit to twips.
  void ApplyBounds() {
    if (updating_ || doc_.Selection().empty()) return;
    const designer::Unit unit = canvas_.Unit();
    const ObjectRef r = doc_.Selection().front();
    designer::Rect b{designer::ToTwips(x_->value(), unit), designer::ToTwips(y_->value(), unit),
                     designer::ToTwips(w_->value(), unit), designer::ToTwips(h_->value(), unit)};
    // What is shown stands for the twips it came from: untouched fields keep them.
    const designer::Rect now = designer::DesignDocument::Bounds(*doc_.Object(r));
    // A typed value counts as untouched when it converts back to the stored twips, or lies within
    // half a display step of them. With one decimal, a value within 0.05 units of the stored one
    // keeps the stored twips.
    auto keep = [&](int32_t& typed, int32_t was) {
      if (designer::ToTwips(designer::FromTwips(was, unit), unit) == typed ||
          std::abs(designer::FromTwips(was, unit) - designer::FromTwips(typed, unit)) <
              0.5 * std::pow(10.0, -designer::UnitDecimals(unit)))
        typed = was;
    };
    keep(b.x, now.x);
    keep(b.y, now.y);
    keep(b.width, now.width);
    keep(b.height, now.height);
    // An unchanged rectangle issues no command, so no empty undo step is added.
    if (b == now) return;
    doc_.SetBounds(r, b, "Posição e tamanho");
  }

  // Turns the content text into the object's source. Text objects take the text as it is. Fields,
  // barcodes and images treat "?name" as a parameter and "Tabela.Coluna" as a column. Otherwise
  // only an image takes the text, as a file path; other text leaves fields and barcodes as they
  // were.
  void ApplyContent() {
    const std::string v = content_->text().toStdString();
    Apply("Conteúdo", [v](engine::ReportObject& o) {
      namespace k = engine::objectkind;
      if (o.kind == k::kText) {
        o.text = v;
      } else if (o.kind == k::kField || o.kind == k::kBarcode || o.kind == k::kImage) {
        if (!v.empty() && v[0] == '?') {
          o.source = engine::FieldSource::Parameter;
          o.parameter = v.substr(1);
        } else if (const size_t dot = v.find('.'); dot != std::string::npos) {
          o.source = engine::FieldSource::Column;
          // The text is split at its first dot, so "Clientes.Nome" gives table Clientes and column
          // Nome. Choosing a column also drops any image file.
          o.column = {v.substr(0, dot), v.substr(dot + 1)};
          o.imageFile.clear();
        } else if (o.kind == k::kImage) {
          o.imageFile = v;
        }
      }
    });
  }

  designer::DesignDocument& doc_;
  DesignerCanvas& canvas_;
  bool updating_ = false;
  QLabel* title_;
  QDoubleSpinBox *x_, *y_, *w_, *h_, *size_, *shrink_;
  QLineEdit* content_;
  QComboBox *family_, *align_, *symbology_;
  QCheckBox *bold_, *italic_, *grow_, *readable_;
  QSpinBox* decimals_;
  ExpressionEdit *formula_, *suppress_;
  QLabel *formulaStatus_, *suppressStatus_;
};

// ---------------------------------------------------------------------------
// The data panel: a column dragged out carries "Tabela.Coluna<tab>type".

namespace {

// Tree of tables and their columns. Column rows carry "Tabela.Coluna" as UserRole data, while
// table and error rows carry none.
class ColumnTree : public QTreeWidget {
 public:
  explicit ColumnTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("dados");
    setColumnCount(2);
    setHeaderLabels({"Coluna", "Tipo"});
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setAccessibleName("Dados: as colunas das tabelas do mapa");
  }

 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    // Returning nullptr refuses the drag for rows without column data, such as table rows.
    if (items.isEmpty() || items.front()->data(0, Qt::UserRole).toString().isEmpty()) return nullptr;
    auto* m = new QMimeData;
    // Only the first dragged item is carried, both in the designer's own MIME type and as plain
    // text.
    m->setData(kColumnMime, (items.front()->data(0, Qt::UserRole).toString() + "\t" + items.front()->text(1)).toUtf8());
    m->setText(items.front()->data(0, Qt::UserRole).toString());
    return m;
  }
};

// Builds a column field of the type's width and one line of text high. Number and currency columns
// are right-aligned.
engine::ReportObject FieldFor(const QString& column, const QString& type) {
  engine::ReportObject o;
  o.kind = engine::objectkind::kField;
  o.source = engine::FieldSource::Column;
  const qsizetype dot = column.indexOf('.');
  o.column = {column.left(dot).toStdString(), column.mid(dot + 1).toStdString()};
  o.width = FieldWidthFor(type.toStdString());
  o.height = kFieldHeight;
  if (type == "número" || type == "moeda") o.align = engine::Align::Right;
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window.

TemplateDesigner::TemplateDesigner(const std::string& path, DesignerServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  setObjectName("frmDesenhador");
  // The window deletes itself once a close is accepted.
  setAttribute(Qt::WA_DeleteOnClose);
  // An Error from Open is not caught here, so it leaves the constructor.
  if (!path.empty()) doc_ = designer::DesignDocument::Open(path);
  resize(1260, 820);

  canvas_ = new DesignerCanvas(doc_, this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("areaTela");
  scroll->setWidget(canvas_);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setFocusPolicy(Qt::NoFocus);
  setCentralWidget(scroll);
  canvas_->sectionClicked = [this](SectionRef s) { current_ = s; };
  // A dropped column becomes a field at the drop position in that section, which also becomes the
  // current section.
  canvas_->columnDropped = [this](SectionRef s, int32_t x, int32_t y, const QString& column, const QString& type) {
    engine::ReportObject o = FieldFor(column, type);
    o.x = x;
    o.y = y;
    current_ = s;
    doc_.Insert(s, o, "Inserir campo");
    canvas_->setFocus();
  };

  auto* propsDock = new QDockWidget("Propriedades", this);
  propsDock->setObjectName("painelPropriedades");
  properties_ = new PropertiesPanel(doc_, *canvas_, propsDock);
  auto* propsScroll = new QScrollArea(propsDock);
  propsScroll->setWidget(properties_);
  propsScroll->setWidgetResizable(true);
  propsDock->setWidget(propsScroll);
  addDockWidget(Qt::RightDockWidgetArea, propsDock);

  auto* previewDock = new QDockWidget("Pré-visualização", this);
  previewDock->setObjectName("painelPrevia");
  preview_ = new DesignerPreview(doc_, services_.layOut, previewDock);
  // A click in the preview selects that object, unless the document no longer has it.
  preview_->select = [this](ObjectRef r) {
    if (doc_.Object(r) == nullptr) return;
    doc_.Select({r});
    canvas_->setFocus();
  };
  previewDock->setWidget(preview_);
  addDockWidget(Qt::RightDockWidgetArea, previewDock);
  // The properties panel and the preview sit side by side.
  splitDockWidget(propsDock, previewDock, Qt::Horizontal);

  BuildDataPanel();
  BuildMenus();
  // The hook is set only after BuildMenus, because Refresh uses the undo and redo actions made
  // there and the data tree made by BuildDataPanel.
  doc_.onChanged = [this] { Refresh(); };
  FillDataPanel();
  Refresh();
  statusBar()->showMessage("Arraste colunas dos dados para uma secção; setas movem, Shift+setas por um passo da grelha");
  // The place service is called with true as the window opens and with false as it closes.
  if (services_.place) services_.place(*this, true);
  canvas_->setFocus();
}

TemplateDesigner::~TemplateDesigner() {
  // Detaching the hook first keeps the teardown from calling Refresh on widgets that are being
  // deleted.
  doc_.onChanged = nullptr;
  // The panel and the canvas work on doc_: gone before it, so a field that
  // loses the focus as the window goes finds nothing to change.
  delete preview_;
  delete properties_;
  delete canvas_;
}

void TemplateDesigner::BuildDataPanel() {
  auto* dock = new QDockWidget("Dados", this);
  dock->setObjectName("painelDados");
  data_ = new ColumnTree(dock);
  dock->setWidget(data_);
  addDockWidget(Qt::LeftDockWidgetArea, dock);
  // Enter on a column puts its field in the current section: the keyboard's drag.
  connect(data_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const QString column = item->data(0, Qt::UserRole).toString();
    if (column.isEmpty()) return;
    InsertBelow(FieldFor(column, item->text(1)), "Inserir campo");
  });
}

// Rebuilds the tree only when the list of table names changed or the tree is empty, so a Refresh
// after every edit costs little.
void TemplateDesigner::FillDataPanel() {
  std::vector<std::string> tables;
  for (const engine::TableDef& t : doc_.Model().tables) tables.push_back(t.name);
  if (tables == tablesShown_ && data_->topLevelItemCount() > 0) return;
  tablesShown_ = tables;
  data_->clear();
  for (const engine::TableDef& t : doc_.Model().tables) {
    auto* table = new QTreeWidgetItem(data_, {Q(t.name), "tabela"});
    try {
      // Without a columns service, each table shows an error row in place of its columns.
      if (!services_.columns) throw std::runtime_error("sem ligação à empresa");
      for (const DesignerColumn& c : services_.columns(t)) {
        auto* item = new QTreeWidgetItem(table, {Q(c.name), Q(c.type)});
        item->setData(0, Qt::UserRole, Q(t.name + "." + c.name));
      }
    } catch (const std::exception& e) {
      // A failure to read columns becomes a row of text under that table, without column data, so
      // it cannot be dragged or inserted.
      new QTreeWidgetItem(table, {"não foi possível ler as colunas: " + QString::fromUtf8(e.what()), ""});
    }
    table->setExpanded(true);
  }
}

void TemplateDesigner::BuildMenus() {
  // Makes a named action, with an optional shortcut, connects it to slot and adds it to menu.
  auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence keys, auto&& slot) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, slot);
    menu->addAction(a);
    return a;
  };
  QMenu* file = menuBar()->addMenu("&Ficheiro");
  add(file, "actNovo", "&Novo", QKeySequence::New, [this] {
    if (!MayDiscard()) return;
    // Assigning a new document also replaces its onChanged hook, so the hook is set again.
    doc_ = designer::DesignDocument();
    doc_.onChanged = [this] { Refresh(); };
    FillDataPanel();
    Refresh();
  });
  add(file, "actAbrir", "&Abrir…", QKeySequence::Open, [this] {
    if (!MayDiscard()) return;
    const QString p = QFileDialog::getOpenFileName(this, "Abrir mapa", QString(), "Mapas (*.rpt);;Todos (*)");
    // A cancelled file dialog returns an empty path and leaves the document as it is.
    if (!p.isEmpty()) OpenFile(p.toStdString());
  });
  add(file, "actGuardar", "&Guardar", QKeySequence::Save, [this] { Save(); });
  add(file, "actGuardarComo", "Guardar &como…", QKeySequence("Ctrl+Shift+S"), [this] { SaveWithDialog(); });
  file->addSeparator();
  add(file, "actFechar", "&Fechar", QKeySequence("Ctrl+W"), [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Editar");
  // The undo and redo actions are kept so Refresh can enable them and name the command each one
  // reverts.
  undo_ = add(edit, "actDesfazer", "&Desfazer", QKeySequence::Undo, [this] { doc_.Undo(); });
  redo_ = add(edit, "actRefazer", "&Refazer", QKeySequence("Ctrl+Y"), [this] { doc_.Redo(); });
  edit->addSeparator();
  add(edit, "actCopiar", "&Copiar", QKeySequence::Copy, [this] { clipboard_ = doc_.CopySelection(); });
  add(edit, "actColar", "C&olar", QKeySequence::Paste,
      [this] { doc_.Paste(CurrentSection(), clipboard_, canvas_->GridStep() * 2); });
  add(edit, "actEliminar", "&Eliminar", QKeySequence(), [this] { doc_.DeleteSelection(); });
  add(edit, "actSelecionarTudo", "Selecionar &tudo", QKeySequence::SelectAll, [this] { doc_.Select(doc_.AllObjects()); });

  QMenu* insert = menuBar()->addMenu("&Inserir");
  QToolBar* bar = addToolBar("Inserir");
  bar->setObjectName("barraInserir");
  // Builds an object of the given kind and size in twips.
  auto object = [](int16_t kind, int32_t w, int32_t h) {
    engine::ReportObject o;
    o.kind = kind;
    o.width = w;
    o.height = h;
    return o;
  };
  struct Insertion {
    const char* name;
    const char* text;
    engine::ReportObject object;
    const char* command;
  };
  std::vector<Insertion> insertions;
  {
    engine::ReportObject text = object(engine::objectkind::kText, 2835, kFieldHeight);
    text.text = "Texto";
    insertions.push_back({"actInserirTexto", "&Texto", text, "Inserir texto"});
    engine::ReportObject formula = object(engine::objectkind::kField, 2835, kFieldHeight);
    formula.source = engine::FieldSource::Formula;
    // A new formula field starts with the empty-string formula, so it holds a valid expression
    // from the first moment.
    formula.formula = std::make_shared<const engine::Expression>(engine::Expression::Parse("\"\"", "", {1, 1}));
    insertions.push_back({"actInserirFormula", "Campo de &fórmula", formula, "Inserir fórmula"});
    // A line has height 0 and is 2835 twips wide, which is 5 cm at 567 twips per centimetre.
    insertions.push_back({"actInserirLinha", "&Linha", object(engine::objectkind::kLine, 2835, 0), "Inserir linha"});
    insertions.push_back({"actInserirCaixa", "&Caixa", object(engine::objectkind::kBox, 2835, 850), "Inserir caixa"});
    engine::ReportObject image = object(engine::objectkind::kImage, 1134, 1134);
    insertions.push_back({"actInserirImagem", "&Imagem", image, "Inserir imagem"});
    engine::ReportObject code = object(engine::objectkind::kBarcode, 3400, 850);
    code.symbology = engine::Symbology::Code128;
    insertions.push_back({"actInserirCodigo", "Código de &barras", code, "Inserir código de barras"});
    engine::ReportObject pages = object(engine::objectkind::kField, 2835, kFieldHeight);
    pages.source = engine::FieldSource::PageOfPages;
    insertions.push_back({"actInserirPaginas", "&Página n de m", pages, "Inserir página n de m"});
    engine::ReportObject date = object(engine::objectkind::kField, 1440, kFieldHeight);
    date.source = engine::FieldSource::PrintDate;
    insertions.push_back({"actInserirData", "&Data de impressão", date, "Inserir data"});
  }
  for (const Insertion& i : insertions) {
    // The object and command name are copied into the slot, so each action inserts its own
    // template object.
    const engine::ReportObject o = i.object;
    const std::string command = i.command;
    QAction* a = add(insert, i.name, i.text, QKeySequence(), [this, o, command] { InsertBelow(o, command); });
    bar->addAction(a);
  }
  QMenu* mapa = menuBar()->addMenu("&Mapa");
  add(mapa, "actFolhaEtiquetas", "&Folha de etiquetas…", QKeySequence(), [this] { EditLabelSheet(); });

  QMenu* view = menuBar()->addMenu("&Ver");
  // Zooms in steps of 1.25.
  add(view, "actAmpliar", "&Ampliar", QKeySequence::ZoomIn, [this] { canvas_->SetZoom(canvas_->Zoom() * 1.25); });
  add(view, "actReduzir", "&Reduzir", QKeySequence::ZoomOut, [this] { canvas_->SetZoom(canvas_->Zoom() / 1.25); });
  add(view, "actTamanhoReal", "Tamanho &real (100 %)", QKeySequence("Ctrl+0"), [this] { canvas_->SetZoom(1); });
  add(view, "actAjustarLargura", "Ajustar à &largura", QKeySequence(),
      [this] { canvas_->FitWidth(centralWidget()->size()); });
  add(view, "actAjustarPagina", "Ajustar à &página", QKeySequence(),
      [this] { canvas_->FitPage(centralWidget()->size()); });
  view->addSeparator();
  add(view, "actIrTela", "Ir para a &tela", QKeySequence("F2"), [this] { canvas_->setFocus(); });
  add(view, "actIrDados", "Ir para os &dados", QKeySequence("F3"), [this] { data_->setFocus(); });
  add(view, "actAtualizarPrevia", "Atualizar a pré-&visualização", QKeySequence("F5"), [this] { preview_->RefreshNow(); });
  add(view, "actIrPropriedades", "Ir para as pr&opriedades", QKeySequence("F4"), [this] {
    if (QWidget* x = properties_->findChild<QWidget*>("propX")) x->setFocus();
  });

  bar->addSeparator();
  bar->addWidget(new QLabel(" Unidade: ", bar));
  unit_ = new QComboBox(bar);
  unit_->setObjectName("unidade");
  unit_->addItem("milímetros", static_cast<int>(designer::Unit::Millimetre));
  unit_->addItem("centímetros", static_cast<int>(designer::Unit::Centimetre));
  unit_->addItem("polegadas", static_cast<int>(designer::Unit::Inch));
  bar->addWidget(unit_);
  // A new unit reformats both the canvas and the properties boxes.
  connect(unit_, &QComboBox::currentIndexChanged, this, [this] {
    canvas_->SetUnit(static_cast<designer::Unit>(unit_->currentData().toInt()));
    properties_->Refresh();
  });
}

void TemplateDesigner::Refresh() {
  canvas_->Relayout();
  properties_->Refresh();
  // Cheap when the tables are unchanged, since FillDataPanel returns early.
  FillDataPanel();
  undo_->setEnabled(doc_.CanUndo());
  redo_->setEnabled(doc_.CanRedo());
  undo_->setText(doc_.CanUndo() ? "&Desfazer " + Q(doc_.UndoName()) : "&Desfazer");
  redo_->setText(doc_.CanRedo() ? "&Refazer " + Q(doc_.RedoName()) : "&Refazer");
  const std::string name =
      doc_.Path().empty() ? std::string("Novo mapa") : std::filesystem::path(doc_.Path()).filename().string();
  // Qt replaces [*] with a mark while setWindowModified is true.
  setWindowTitle("Desenhador de mapas — " + Q(name) + "[*]");
  setWindowModified(doc_.Modified());
  preview_->Schedule();
}

// Picks the section in this order: the first selected object's section, the last clicked section
// if it still exists, the first section of the first non-empty Details area, the first section of
// all, and an empty reference when there are none.
SectionRef TemplateDesigner::CurrentSection() const {
  if (!doc_.Selection().empty()) return doc_.Selection().front().Section();
  if (doc_.Section(current_) != nullptr) return current_;
  const engine::Template& t = doc_.Model();
  for (size_t a = 0; a < t.areas.size(); ++a)
    if (t.areas[a].kind == engine::AreaKind::Details && !t.areas[a].sections.empty()) return {int(a), 0};
  return doc_.Sections().empty() ? SectionRef{} : doc_.Sections().front();
}

void TemplateDesigner::InsertBelow(engine::ReportObject o, const std::string& name) {
  const SectionRef s = CurrentSection();
  const engine::SectionDef* sec = doc_.Section(s);
  if (sec == nullptr) return;
  int32_t bottom = 0;
  for (const engine::ReportObject& other : sec->objects) bottom = std::max(bottom, other.y + other.height);
  o.x = 0;
  // An empty section gets the object at 0. Otherwise it goes one grid step below the lowest
  // bottom, so a bottom of 500 with a step of 100 gives 600, and the result is then snapped to the
  // grid.
  o.y = designer::SnapToGrid(bottom + (sec->objects.empty() ? 0 : canvas_->GridStep()), canvas_->GridStep());
  // A barcode needs something to encode: the first column at hand, so the
  // template saves; the properties change it.
  if (o.kind == engine::objectkind::kBarcode && o.column.table.empty() && !doc_.Model().tables.empty()) {
    const QTreeWidgetItem* table = data_->topLevelItem(0);
    // Takes the first child of the first table row. An error row carries no column data, so dot is
    // negative and the column stays empty.
    const QString first = table && table->childCount() ? table->child(0)->data(0, Qt::UserRole).toString() : QString();
    const qsizetype dot = first.indexOf('.');
    if (dot > 0) o.column = {first.left(dot).toStdString(), first.mid(dot + 1).toStdString()};
  }
  // The new object's index is the section's current object count, which it holds after the
  // push_back.
  const ObjectRef r{s.area, s.section, int(sec->objects.size())};
  doc_.Change(name, [&](engine::Template& t) {
    engine::SectionDef& into = t.areas[size_t(s.area)].sections[size_t(s.section)];
    into.objects.push_back(o);
    into.height = std::max(into.height, o.y + o.height);  // the section grows to hold it
  });
  doc_.Select({r});
  current_ = s;
}

// Edits the label sheet in a modal dialog. Accepting it issues one command through
// designer::SetLabelSheet; cancelling it changes nothing.
void TemplateDesigner::EditLabelSheet() {
  const engine::Template& t = doc_.Model();
  QDialog dialog(this);
  dialog.setObjectName("frmFolhaEtiquetas");
  dialog.setWindowTitle("Folha de etiquetas");
  auto* form = new QFormLayout(&dialog);
  auto* sheet = new QComboBox(&dialog);
  sheet->setObjectName("folha");
  sheet->addItem("Nenhuma: um relatório", QString());
  for (const engine::StockSheet& s : engine::StockSheets())
    sheet->addItem(QString("%1 (%2)").arg(QString::fromUtf8(s.description), Q(s.name)), Q(s.name));
  // A template without labels shows "Nenhuma". A stock sheet not in the list also falls to row 0,
  // because findData returns -1.
  sheet->setCurrentIndex(t.labels ? std::max(0, sheet->findData(Q(t.labels->stock))) : 0);
  form->addRow("&Folha", sheet);
  auto* first = new QSpinBox(&dialog);
  first->setObjectName("primeiraPosicao");
  first->setRange(1, 10000);
  first->setValue(t.labels ? t.labels->firstPosition : 1);
  form->addRow("&Primeira posição", first);
  auto* copies = new QSpinBox(&dialog);
  copies->setObjectName("copias");
  copies->setRange(1, 999);
  copies->setValue(t.labels ? t.labels->copies : 1);
  form->addRow("&Cópias de cada etiqueta", copies);
  if (t.labels && (!t.labels->firstPositionParameter.empty() || !t.labels->copiesParameter.empty()))
    form->addRow(new QLabel("Os parâmetros do mapa, quando têm valor, dão a posição e as cópias.", &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  // The "Nenhuma" row carries an empty name, and that empty name is what goes to SetLabelSheet.
  const std::string stock = sheet->currentData().toString().toStdString();
  doc_.Change("Folha de etiquetas",
              [&](engine::Template& m) { designer::SetLabelSheet(m, stock, first->value(), copies->value()); });
}

bool TemplateDesigner::OpenFile(const std::string& path) {
  try {
    // doc_ is assigned only after Open returns, so a failed open keeps the current document.
    doc_ = designer::DesignDocument::Open(path);
  } catch (const Error& e) {
    QMessageBox::warning(this, "Abrir mapa", Q(e.Description()));
    return false;
  }
  doc_.onChanged = [this] { Refresh(); };
  // The remembered section is cleared because its indices belonged to the old document.
  current_ = {};
  FillDataPanel();
  Refresh();
  return true;
}

bool TemplateDesigner::SaveAs(const std::string& path) {
  try {
    doc_.Save(path);
    statusBar()->showMessage("Guardado em " + Q(path));
    return true;
  } catch (const Error& e) {
    QMessageBox::warning(this, "Guardar mapa", "O mapa não foi guardado.\n" + Q(e.Description()));
    return false;
  }
}

// A document that has never been saved asks for a path first.
bool TemplateDesigner::Save() { return doc_.Path().empty() ? SaveWithDialog() : SaveAs(doc_.Path()); }

bool TemplateDesigner::SaveWithDialog() {
  const QString p = QFileDialog::getSaveFileName(this, "Guardar como", Q(doc_.Path()), "Mapas (*.rpt)");
  if (p.isEmpty()) return false;
  return SaveAs(p.toStdString());
}

// Returns true when there are no changes, when the save succeeds, or when the user chooses to
// discard. It returns false on Cancel or when the save fails.
bool TemplateDesigner::MayDiscard() {
  if (!doc_.Modified()) return true;
  QMessageBox box(QMessageBox::Question, "Desenhador de mapas", "O mapa foi alterado. Guardar as alterações?",
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.button(QMessageBox::Save)->setText("&Guardar");
  box.button(QMessageBox::Discard)->setText("&Não guardar");
  box.button(QMessageBox::Cancel)->setText("Cancelar");
  const int answer = box.exec();
  if (answer == QMessageBox::Save) return Save();
  return answer == QMessageBox::Discard;
}

// Shown the first time, the paper's width fills the view: a label is
// drawn larger, a wide page smaller, within 50 % and 200 %.
void TemplateDesigner::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (fitted_) return;
  fitted_ = true;
  // Activating the layout first gives the viewport its final size before the fit.
  if (layout() != nullptr) layout()->activate();
  canvas_->FitWidth(static_cast<QScrollArea*>(centralWidget())->viewport()->size());
  canvas_->SetZoom(std::clamp(canvas_->Zoom(), 0.5, 2.0));
}

void TemplateDesigner::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open when the user cancels or the save fails.
  if (!MayDiscard()) return e->ignore();
  if (services_.place) services_.place(*this, false);
  e->accept();
}

}  // namespace tarvonel::qt
