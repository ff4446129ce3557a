/*
 * Print, printer setup and Save As dialogs built from Qt widgets, with Portuguese labels. Each one
 * starts the widgets application first, uses the active window as its parent and runs modally
 * through Run, which hands the dialog to an optional hook once it is showing. The print dialogs
 * fill their controls from a choice structure and write back into it only when OK was pressed and
 * the chosen printer is still installed. The Save As dialog reads its flags, filter, filter index
 * and file name from its members and stores the user's selection in them afterwards.
 */
#include "backends/qt/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "backends/qt/application.h"
#include "core/class_registry.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::qt {

namespace {

QComboBox* PrinterList(Printers& printers, const PrinterInfo& current, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName("impressora");
  int selected = 0;
  for (const PrinterInfo& p : printers.Installed()) {
    // The current printer is found without regard to case; without a match the first printer stays
    // selected, and an empty list selects nothing (-1).
    if (text::EqualsIgnoreCase(p.deviceName, current.deviceName)) selected = list->count();
    list->addItem(QString::fromStdString(p.deviceName));
  }
  list->setCurrentIndex(list->count() > 0 ? selected : -1);
  return list;
}

bool PrinterByName(Printers& printers, const QString& name, PrinterInfo& out) {
  for (const PrinterInfo& p : printers.Installed()) {
    // Matches the exact text shown in the list, so an empty list, or a printer that is gone, fails
    // and the caller treats the dialog as declined.
    if (QString::fromStdString(p.deviceName) == name) {
      out = p;
      return true;
    }
  }
  return false;
}

QDialogButtonBox* OkCancel(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

int Run(QDialog& dialog, const DialogHook& hook) {
  // A zero-delay timer fires only once exec has started the dialog's event loop, so the hook sees
  // the dialog already shown. The hook is copied into the lambda, so the caller's copy may change
  // meanwhile.
  if (hook) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  return dialog.exec();
}

// "Ficheiro PDF  (*.pdf)|*.pdf|..." as Qt name filters.
QStringList NameFilters(const std::string& filter) {
  QStringList out;
  const QStringList parts = QString::fromStdString(filter).split('|');
  // Parts are read in description, pattern pairs; a trailing description without patterns is
  // dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Qt separates patterns with spaces: "Texto|*.txt;*.log" becomes "Texto (*.txt *.log)".
    patterns.replace(';', ' ');
    QString description = parts[i].trimmed();
    // A description already ending in a parenthesised part, such as "Ficheiro PDF  (*.pdf)", is
    // kept as it is, apart from trimming.
    if (!description.contains('(')) description += " (" + patterns + ")";
    else if (!description.endsWith(')')) description += " (" + patterns + ")";
    out << description;
  }
  return out;
}

}  // namespace

bool QtPrintDialogs::ShowPrint(engine::PrintChoice& choice, int32_t pageCount, std::optional<int64_t>) {
  EnsureQtWidgets();
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle("Imprimir");
  auto* form = new QFormLayout;
  QComboBox* printer = PrinterList(printers_, choice.printer, &dialog);
  form->addRow("Impressora:", printer);
  auto* copies = new QSpinBox(&dialog);
  copies->setObjectName("copias");
  copies->setRange(1, 999);
  copies->setValue(std::max<int>(1, choice.copies));
  form->addRow("Número de cópias:", copies);
  auto* collate = new QCheckBox("Agrupar cópias", &dialog);
  collate->setObjectName("agrupar");
  collate->setChecked(choice.collate);
  form->addRow(QString(), collate);
  auto* all = new QRadioButton(QString("Todas (%1)").arg(pageCount), &dialog);
  all->setObjectName("todas");
  auto* range = new QRadioButton("Páginas", &dialog);
  range->setObjectName("intervalo");
  auto* from = new QSpinBox(&dialog);
  from->setObjectName("de");
  auto* to = new QSpinBox(&dialog);
  to->setObjectName("ate");
  // With no pages (pageCount 0) both boxes still allow 1, so their ranges are never empty.
  from->setRange(1, std::max(1, pageCount));
  to->setRange(1, std::max(1, pageCount));
  from->setValue(std::clamp(choice.fromPage, 1, std::max(1, pageCount)));
  // A last page of zero or less means up to the end: with 10 pages, toPage 0 shows 10.
  to->setValue(choice.toPage <= 0 ? std::max(1, pageCount) : std::clamp(choice.toPage, 1, std::max(1, pageCount)));
  // With 10 pages, 1 to 0 or 1 to 10 selects All, while 3 to 5 selects the range.
  const bool whole = choice.fromPage <= 1 && (choice.toPage <= 0 || choice.toPage >= pageCount);
  (whole ? all : range)->setChecked(true);
  auto* pages = new QHBoxLayout;
  pages->addWidget(all);
  pages->addWidget(range);
  pages->addWidget(from);
  pages->addWidget(new QLabel("a", &dialog));
  pages->addWidget(to);
  form->addRow("Intervalo:", pages);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(OkCancel(dialog));
  printer->setFocus();
  if (Run(dialog, onShow) != QDialog::Accepted) return false;
  if (!PrinterByName(printers_, printer->currentText(), choice.printer)) return false;
  choice.copies = static_cast<int16_t>(copies->value());
  choice.collate = collate->isChecked();
  if (all->isChecked()) {
    choice.fromPage = 1;
    // Zero for the last page is the same "to the end" that the dialog accepted on the way in.
    choice.toPage = 0;
  } else {
    // The two boxes are not tied together, so a reversed entry such as 7 to 2 is stored as 2 to 7.
    choice.fromPage = std::min(from->value(), to->value());
    choice.toPage = std::max(from->value(), to->value());
  }
  return true;
}

bool QtPrintDialogs::ShowPrinterSetup(engine::PrinterSetupChoice& choice, std::optional<int64_t>) {
  EnsureQtWidgets();
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle("Configurar impressora");
  auto* form = new QFormLayout;
  QComboBox* printer = PrinterList(printers_, choice.printer, &dialog);
  form->addRow("Impressora:", printer);
  auto* portrait = new QRadioButton("Vertical", &dialog);
  portrait->setObjectName("vertical");
  auto* landscape = new QRadioButton("Horizontal", &dialog);
  landscape->setObjectName("horizontal");
  (choice.orientation == 2 ? landscape : portrait)->setChecked(true);
  auto* orientation = new QHBoxLayout;
  orientation->addWidget(portrait);
  orientation->addWidget(landscape);
  form->addRow("Orientação:", orientation);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(OkCancel(dialog));
  if (Run(dialog, onShow) != QDialog::Accepted) return false;
  if (!PrinterByName(printers_, printer->currentText(), choice.printer)) return false;
  choice.orientation = landscape->isChecked() ? 2 : 1;
  return true;
}

DialogHook& QtCommonDialog::OnShow() {
  // One hook shared by every QtCommonDialog instance.
  static DialogHook hook;
  return hook;
}

void QtCommonDialog::ShowSave() {
  EnsureQtWidgets();
  QFileDialog dialog(QApplication::activeWindow(), "Guardar como");
  // Qt's own file dialog is used rather than the platform's, so it is built from Qt widgets like
  // the other dialogs here.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if ((flags_ & cdl::kOverwritePrompt) == 0) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = NameFilters(filter_);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The filter index is 1-based: zero or less picks the first filter, and with 3 filters an
    // index of 5 picks the third.
    const int index = std::clamp<int>(filterIndex_ <= 0 ? 1 : filterIndex_, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!filename_.empty()) dialog.selectFile(QString::fromStdString(filename_));
  // No extension is added: the path is the one the user typed.
  dialog.setDefaultSuffix(QString());
  // On cancel the file name is cleared first, so it is also empty when cancelling raises the
  // error.
  if (Run(dialog, OnShow()) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    filename_.clear();
    if (cancelError_) Raise(err::kDialogCancelled, "CommonDialog");
    return;
  }
  filename_ = dialog.selectedFiles().front().toStdString();
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  // Written back as a 1-based index; an unrecognised filter leaves the old index in place.
  if (chosen >= 0) filterIndex_ = static_cast<int16_t>(chosen + 1);
}

void RegisterQtCommonDialog(ClassRegistry& registry) {
  // Each request for the common-dialog class makes a new instance.
  registry.Register(kCommonDialogClass, [] { return std::make_shared<QtCommonDialog>(); });
}

}  // namespace tarvonel::qt
