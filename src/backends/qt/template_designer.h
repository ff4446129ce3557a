// The template designer: a window that lays out a report or a label on its
// paper with the mouse or the keyboard, over the designer model of
// ui/designer (every change one command, undone and redone there), and
// saves it through the template writer. Texts are Portuguese.
//
// The window's parts, by object name, for keyboard users' shortcuts and tests:
// "tela" the canvas, "dados" the data panel (the company's columns of the
// template's tables, dragged onto a band or inserted with Enter), the
// properties panel's fields "propX", "propY", "propLargura", "propAltura",
// "propConteudo", "propFonte", "propTamanho", "propNegrito", "propItalico",
// "propAlinhamento", "propDecimais", "propEncolher", "propCrescer",
// "propSimbologia", "propLegivel", "propFormula", "propSuprimirSe"; the
// preview beside them, "previa" (template_designer_preview.h).
#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "backends/qt/template_designer_preview.h"
#include "engine/template/template.h"
#include "ui/designer/document.h"

class QLabel;
class QTreeWidget;
class QComboBox;

namespace tarvonel::qt {

struct DesignerColumn {
  std::string name;
  std::string type;  // as the designer shows it: "texto", "número", "data"...
};

// What the designer asks of the host: the columns of a table of the
// template's company (raises when they cannot be read), and where the window
// was left (opening) or is left (closing), and the template laid out as it
// prints with the company's data (no preview without it).
struct DesignerServices {
  std::function<std::vector<DesignerColumn>(const engine::TableDef&)> columns;
  std::function<void(QWidget& window, bool opening)> place;
  PreviewLayout layOut;
};

// A one-line expression field that checks what is typed against the
// expression language and the template's tables and parameters, and tells
// the fault and its column beside it. `accepted` runs, on Enter or leaving
// the field, with a text that parses (empty text: no expression).
class ExpressionEdit : public QLineEdit {
 public:
  ExpressionEdit(QLabel* status, QWidget* parent);
  void SetTemplate(const engine::Template* t) { template_ = t; }
  // The fault of the text now: 0 when none, else its column (1 = first).
  int ErrorColumn() const { return errorColumn_; }
  const QString& ErrorText() const { return errorText_; }
  // The text parsed, or null for empty text; raises for a faulty one.
  engine::ExpressionPtr Parsed() const;
  std::function<void(const QString&)> accepted;

 private:
  void Check();
  QLabel* status_;
  const engine::Template* template_ = nullptr;
  int errorColumn_ = 0;
  QString errorText_;
};

class DesignerCanvas;
class PropertiesPanel;

class TemplateDesigner : public QMainWindow {
 public:
  // A new report when `path` is empty; raises the loader's error for a
  // template that does not open.
  TemplateDesigner(const std::string& path, DesignerServices services, QWidget* parent = nullptr);
  ~TemplateDesigner() override;

  designer::DesignDocument& Document() { return doc_; }
  DesignerCanvas& Canvas() { return *canvas_; }
  DesignerPreview& Preview() { return *preview_; }
  // Saves to `path` ("Guardar como" without its dialog); false, after telling
  // why in a message box, when it could not.
  bool SaveAs(const std::string& path);
  // Opens another template in this window; false when it did not open.
  bool OpenFile(const std::string& path);
  // The section new objects go to: that of the selection, else the one
  // last clicked, else the first details section.
  designer::SectionRef CurrentSection() const;
  void SetCurrentSection(designer::SectionRef s) { current_ = s; }
  // Inserts `o` into the current section under its lowest object.
  void InsertBelow(engine::ReportObject o, const std::string& name);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenus();
  // The label sheet, first position and copies, in a dialog (one command).
  void EditLabelSheet();
  void BuildDataPanel();
  void FillDataPanel();
  void Refresh();
  bool Save();
  bool SaveWithDialog();
  bool MayDiscard();

  designer::DesignDocument doc_;
  DesignerServices services_;
  DesignerCanvas* canvas_ = nullptr;
  PropertiesPanel* properties_ = nullptr;
  DesignerPreview* preview_ = nullptr;
  QTreeWidget* data_ = nullptr;
  QComboBox* unit_ = nullptr;
  designer::SectionRef current_;
  std::vector<engine::ReportObject> clipboard_;
  std::vector<std::string> tablesShown_;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  bool fitted_ = false;
};

// The default size of a field for a column of that type, in twips.
int32_t FieldWidthFor(const std::string& type);

}  // namespace tarvonel::qt
