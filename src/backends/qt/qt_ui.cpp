/*
 * Ties the Qt backends together. QtUserInterface constructs them and gives the application a drawn
 * window icon when it has none, and Install points the Platform bundle's slots at its members and
 * registers the save dialog class. The caller's windows are built by turning a shared window plan
 * into a QtWindow and wiring its click and close handlers; the prompt window also gets a pick-list
 * button that opens ChooseFromList. RunUntilClosed spins a nested event loop and checks the form's
 * state every 50 ms.
 */
#include "backends/qt/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "backends/qt/application.h"
#include "core/class_registry.h"
#include "platform/platform.h"

namespace tarvonel::qt {

namespace {

// The windows' icon: a sheet of paper with printed lines, drawn at each size.
QIcon PaperIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16-unit grid and u scales it to the pixmap: at 32 pixels each
    // unit is 2 pixels.
    const double u = size / 16.0;
    // The outline pen never drops below 1 pixel, so the smallest sizes still show a border.
    p.setPen(QPen(QColor(0x30, 0x40, 0x60), std::max(1.0, u * 0.8)));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3 * u, 1 * u, 10 * u, 14 * u));
    p.setPen(QPen(QColor(0x20, 0x60, 0xa0), std::max(1.0, u)));
    // The four lines sit 3 units apart from 4 units down, so at 16 pixels they are drawn at y = 4,
    // 7, 10 and 13.
    for (int line = 0; line < 4; ++line) p.drawLine(QPointF(5 * u, (4 + 3 * line) * u), QPointF(11 * u, (4 + 3 * line) * u));
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Runs a modal list and returns the text of the selected item. It returns nullopt when the dialog
// is cancelled or nothing is selected.
std::optional<std::string> ChooseFromList(const std::string& title, const std::vector<std::string>& items,
                                          const std::string& current) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle("Lista de valores");
  dialog.setObjectName("frmLista");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromStdString(title), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lista");
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  // Selects the last item whose text equals current. With no match the first item is selected, and
  // an empty list shows a note below it instead.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == QString::fromStdString(current)) list->setCurrentRow(i);
  if (list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
  layout->addWidget(list);
  if (items.empty()) layout->addWidget(new QLabel("(lista vazia)", &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Double-clicking an item accepts the dialog with that item selected.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return std::nullopt;
  return list->currentItem()->text().toStdString();
}

// Each click handler of the plan is wrapped to fit QtWindow's two-argument callback, which ignores
// the int16_t the window passes.
QtWindowPtr FromPlan(ui::CallerWindowPlan plan, WindowLook look) {
  auto window = std::make_shared<QtWindow>(std::move(plan.design), look);
  for (auto& [name, handler] : plan.clicks)
    window->OnClick(name, [handler = handler](QtWindow& w, int16_t) { handler(w); });
  if (plan.onClose) window->OnClose([onClose = plan.onClose](QtWindow& w) { return onClose(w); });
  return window;
}

}  // namespace

QtUserInterface::QtUserInterface(Printers& printers, ClassFactory* factory)
    : printDialogs(printers), viewers(factory) {
  EnsureQtWidgets();
  // A host that has already set an application icon keeps it.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(PaperIcon());
}

void QtUserInterface::Install(Platform& platform, ClassRegistry& registry) {
  platform.messages = &messages;
  platform.forms = &forms;
  platform.designer = &designer;
  platform.viewers = &viewers;
  platform.screen = &screen;
  platform.windows = &windows;
  RegisterQtCommonDialog(registry);
}

QtWindowPtr MakeDestinationWindow() {
  EnsureQtWidgets();
  WindowLook look;
  look.dialog = true;
  look.centerScreen = true;
  look.icon = "frmDocCrystal";
  return FromPlan(ui::DestinationWindowPlan(), look);
}

QtWindowPtr MakePromptWindow(ui::ButtonHandlers buttons, Clock* clock, ui::PickListQuery pickList) {
  EnsureQtWidgets();
  WindowLook look;
  look.centerScreen = true;
  look.icon = "frmDocCrystal";
  auto window = FromPlan(ui::PromptWindowPlan(std::move(buttons), ui::Today(clock)), look);
  if (pickList) {
    // The "Lista" click passes its int16_t k on to ui::PickIntoRow, with ChooseFromList as the
    // dialog that offers the query's values.
    window->OnClick("Lista", [pickList](QtWindow& w, int16_t k) {
      ui::PickIntoRow(w, k, pickList, ChooseFromList);
    });
  }
  return window;
}

void RunUntilClosed(Form& form) {
  EnsureQtWidgets();
  QEventLoop loop;
  QTimer timer;
  // The loop does not wait on a signal from the form. It polls every 50 ms and quits once the form
  // is unloaded or hidden.
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (!form.Loaded() || !form.Visible()) loop.quit();
  });
  timer.start(50);
  // A form that is already unloaded or hidden returns at once, without entering the loop.
  if (form.Loaded() && form.Visible()) loop.exec();
}

}  // namespace tarvonel::qt
