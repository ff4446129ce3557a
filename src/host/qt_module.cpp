// The module side of tarvonel-qt.so: the Qt user interface and the desktop.
#include "host/qt_module.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>

#include "backends/qt/qt_ui.h"
#include "core/class_registry.h"
#include "core/modules.h"
#include "host/design.h"
#include "host/window_positions.h"

namespace tarvonel::host {

// Declared here so that its address can go into kTable beside the other two commands.
Outcome DesktopWindow(const Args& args, const GlobalOptions& global);  // desktop.cpp

namespace {

// The desk as Qt sees it, for the host's window positions.
DeskView QtDeskView() {
  // Turns Qt's geometry into the host's plain Desk. Areas and other windows become x, y, width and
  // height. The frame becomes its four edges, where QRect's right() and bottom() are inclusive:
  // left + width − 1.
  DeskView view;
  view.desk = [](Form& window) {
    const qt::QtDesk d = qt::DeskOf(qt::TopLevelWidget(window));
    Desk desk;
    for (const QRect& a : d.areas) desk.areas.push_back({a.x(), a.y(), a.width(), a.height()});
    desk.frame = {d.frame.left(), d.frame.top(), d.frame.right(), d.frame.bottom()};
    for (const QRect& o : d.others) desk.others.push_back({o.x(), o.y(), o.width(), o.height()});
    return desk;
  };
  // Passes the callback on, unchanged, to qt::WhenFramed for the window's top-level widget.
  view.whenFramed = [](Form& window, std::function<void()> framed) {
    qt::WhenFramed(qt::TopLevelWidget(window), std::move(framed));
  };
  return view;
}

class QtHostUi : public HostUserInterface {
 public:
  QtHostUi(Printers& printers, ClassRegistry& registry) : ui_(printers, &registry) {}
  UiKind Kind() const override { return UiKind::Qt; }
  void Install(Platform& platform, ClassRegistry& registry) override {
    ui_.Install(platform, registry);
    // Kept so that prompt windows made after Install can be placed. A prompt window made before
    // Install is returned without placement.
    platform_ = &platform;
    // The viewer opens where the user left it, at least 300 x 200 pixels.
    ui_.viewers.OnPlacement([&platform](Form& w, bool opening) {
      // platform is captured by reference, so the Platform given to Install must outlive ui_'s
      // viewers.
      PlaceWindow(platform, QtDeskView(), w, "frmDocCrystal", opening, 4500, 3000);
    });
    // And at the zoom the user chose last.
    ui_.viewers.RememberZoom({[&platform] { return RecalledZoom(platform, "frmDocCrystal"); },
                              [&platform](int16_t zoom) { RememberZoom(platform, "frmDocCrystal", zoom); }});
  }
  engine::PrintDialogs& PrintDialogs() override { return ui_.printDialogs; }
  FormPtr MakePromptWindow(ui::ButtonHandlers buttons, Clock* clock,
                           ui::PickListQuery pickList) override {
    auto window = qt::MakePromptWindow(std::move(buttons), clock, std::move(pickList));
    if (platform_ != nullptr) {
      // Placed where it was, never smaller than its rows need.
      const Platform* platform = platform_;
      // Copies the pointer, not the reference. The window's own width and height at each placement
      // are its smallest size.
      window->OnPlacement([platform](qt::QtWindow& w, bool opening) {
        PlaceWindow(*platform, QtDeskView(), w, "frmPedidos", opening, w.Width(), w.Height());
      });
    }
    return window;
  }
  FormPtr MakeDestinationWindow() override { return qt::MakeDestinationWindow(); }
  void RunUntilClosed(Form& form) override { qt::RunUntilClosed(form); }
  std::optional<std::string> AskRecipient() override {
    // The parent is whichever window is active. With none, the dialog stands alone.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("frmDestinatario");
    dialog.setWindowTitle("E-mail");
    dialog.setLabelText("Enviar o mapa para (endereço de correio):");
    dialog.setOkButtonText("&Enviar");
    dialog.setCancelButtonText("&Cancelar");
    dialog.setInputMode(QInputDialog::TextInput);
    // OK only with an address typed: a message needs a recipient.
    QObject::connect(&dialog, &QInputDialog::textValueChanged, &dialog, [&dialog](const QString& t) {
      if (auto* box = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setEnabled(!t.trimmed().isEmpty());
    });
    dialog.setTextValue(QString());
    // The explicit emit runs the handler at once, so OK starts disabled before anything is typed.
    emit dialog.textValueChanged(QString());
    // Cancel, or text that is only spaces, gives nothing. Otherwise the trimmed address is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty()) return std::nullopt;
    return dialog.textValue().trimmed().toStdString();
  }

 private:
  qt::QtUserInterface ui_;
  const Platform* platform_ = nullptr;
};

// Allocated with new. The caller deletes it, as QtModule says.
HostUserInterface* MakeUi(Printers& printers, ClassRegistry& registry) { return new QtHostUi(printers, registry); }

// Given in QtModule's field order: makeUi, desktop, design.
const QtModule kTable{&MakeUi, &DesktopWindow, &DesignWindow};

}  // namespace
}  // namespace tarvonel::host

// Makes kTable the table of the module named qt.
TARVONEL_MODULE(qt, tarvonel::host::kTable)
