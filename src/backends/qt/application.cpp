/*
 * Qt side of the program's windows: it starts the single widgets application, puts Qt's own texts
 * into Portuguese, converts between twips and pixels of the primary screen, reaches a window's
 * position members by name and reports errors raised by a window's own code. EnsureQtWidgets must
 * run before any widget is made, and it calls SpeakPortuguese itself. The twip conversions all go
 * through Dpi, which reads the primary screen on every call. The window member functions share one
 * Regional, built from the user's locale on first use, to turn Variants into numbers.
 */
#include "backends/qt/application.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "core/text.h"
#include <QWidget>

namespace tarvonel::qt {

void EnsureQtWidgets() {
  // A running application is reused as it is; it is only rejected when it is a plain core or GUI
  // application that cannot host widgets.
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      Raise(err::kCannotCreateObject, "As janelas precisam de uma aplicação Qt com widgets", "Tarvonel.Qt");
    return;
  }
  // Only when the caller has not chosen a platform and neither X11 nor Wayland is reachable, so
  // windows can still be made without a screen.
  if (!std::getenv("QT_QPA_PLATFORM") && !DisplayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps the arguments for the application's lifetime, which is the process's.
  static int argc = 1;
  static char name[] = "tarvonel";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  app->setApplicationName("Tarvonel");
  // Closing the last window must not end the application, since windows are opened and closed
  // again and again over the process's life.
  app->setQuitOnLastWindowClosed(false);
  SpeakPortuguese(*app);
}

namespace {

// What Qt 6's catalogues lack or spell wrong: asked before them.
class MissingTexts : public QTranslator {
 public:
  // Always reports itself non-empty, because its texts live in the code rather than in a loaded
  // catalogue.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    static const std::map<std::pair<std::string, std::string>, const char*> texts = {
        {{"QAbstractFileIconProvider", "Folder"}, "Pasta"},
        {{"QAbstractFileIconProvider", "Drive"}, "Unidade"},
        {{"QAbstractFileIconProvider", "File"}, "Ficheiro"},
        {{"QAbstractFileIconProvider", "%1 File"}, "Ficheiro %1"},
        {{"QFileDialog", "Files of type:"}, "Ficheiros do tipo:"},
    };
    (void)disambiguation;
    (void)n;
    // Qt may pass null for either string; a null QString means no text here, so Qt falls back to
    // the next translator.
    if (context == nullptr || source == nullptr) return {};
    const auto it = texts.find({context, source});
    return it == texts.end() ? QString() : QString::fromUtf8(it->second);
  }
};

}  // namespace

void SpeakPortuguese(QCoreApplication& app) {
  // The system's own windows are Portuguese whatever the locale, so Qt's
  // dialogs, menus and calendars are too: Brazilian for a Brazilian locale,
  // European otherwise.
  const bool brazil = QLocale::system().territory() == QLocale::Brazil &&
                      QLocale::system().language() == QLocale::Portuguese;
  // This becomes the default locale of every widget created afterwards, which gives calendars and
  // number fields Portuguese names and formats.
  const QLocale portuguese(QLocale::Portuguese, brazil ? QLocale::Brazil : QLocale::Portugal);
  QLocale::setDefault(portuguese);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Qt asks the translators installed last first: the European catalogue
  // before the Brazilian one, which is complete and fills its gaps.
  const QStringList catalogues = brazil ? QStringList{"qtbase_pt_BR"} : QStringList{"qtbase_pt_BR", "qt_pt_PT"};
  for (const QString& name : catalogues) {
    auto* translator = new QTranslator(&app);
    if (translator->load(name, folder))
      app.installTranslator(translator);
    else
      delete translator;  // the translations package is only recommended
  }
  // Installed last, so it is asked before both catalogues. It is only needed for the European
  // variant; a Brazilian locale uses the Brazilian catalogue alone.
  if (!brazil) app.installTranslator(new MissingTexts);
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

namespace {
double Dpi(bool across) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // At 96 dots per inch a pixel is 1440 / 96 = 15 twips; at 120 it is 12.
  const double dpi = screen == nullptr ? 96.0 : (across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
  // A screen that reports zero or a negative density falls back to 96, which keeps the divisions
  // in the twip conversions finite.
  return dpi > 0 ? dpi : 96.0;
}
}  // namespace

double TwipsPerPixelX() { return 1440.0 / Dpi(true); }
double TwipsPerPixelY() { return 1440.0 / Dpi(false); }
// Rounded to the nearest pixel: at 15 twips per pixel, 1440 twips give 96 pixels and 1447 twips
// give 96.47, so also 96.
int PixelsX(int32_t twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int PixelsY(int32_t twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }
int32_t TwipsX(int pixels) { return static_cast<int32_t>(std::lround(pixels * TwipsPerPixelX())); }
int32_t TwipsY(int pixels) { return static_cast<int32_t>(std::lround(pixels * TwipsPerPixelY())); }

namespace {
const Regional& Numbers() {
  // Built once, on first use, and then shared by every later call.
  static const Regional regional = Regional::FromUserLocale();
  return regional;
}
}  // namespace

QWidget* TopLevelWidget(Form& form) {
  auto* top = dynamic_cast<TopLevelWindow*>(&form);
  return top != nullptr ? top->TopWidget() : nullptr;
}

bool GetWindowMember(Form& form, QWidget* widget, const std::string& name, Variant& out) {
  if (text::EqualsIgnoreCase(name, "Left")) out = Variant(form.Left());
  else if (text::EqualsIgnoreCase(name, "Top")) out = Variant(form.Top());
  else if (text::EqualsIgnoreCase(name, "Width")) out = Variant(form.Width());
  else if (text::EqualsIgnoreCase(name, "Height")) out = Variant(form.Height());
  else if (text::EqualsIgnoreCase(name, "WindowState")) {
    const Qt::WindowStates s = widget != nullptr ? widget->windowState() : Qt::WindowNoState;
    // Maximised is tested first, so a window that is both maximised and minimised reads as 2.
    out = Variant(int16_t(s & Qt::WindowMaximized ? 2 : s & Qt::WindowMinimized ? 1 : 0));
  } else {
    return false;
  }
  return true;
}

bool PutWindowMember(Form& form, QWidget* widget, const std::string& name, const Variant& value) {
  const Regional& r = Numbers();
  // Names are matched without regard to case. Values are converted with the user's number format,
  // so a text such as "1,5" follows that locale's rules.
  if (text::EqualsIgnoreCase(name, "Left")) form.Left(CLng(value, r));
  else if (text::EqualsIgnoreCase(name, "Top")) form.Top(CLng(value, r));
  else if (text::EqualsIgnoreCase(name, "Width")) form.Width(CLng(value, r));
  else if (text::EqualsIgnoreCase(name, "Height")) form.Height(CLng(value, r));
  else if (text::EqualsIgnoreCase(name, "WindowState")) {
    const int32_t state = CLng(value, r);
    // The value is checked before the widget is touched. Without a widget, a valid state is
    // accepted and ignored.
    if (state < 0 || state > 2) Raise(err::kInvalidPropertyValue, "Tarvonel.Qt");
    if (widget != nullptr)
      widget->setWindowState(state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
  } else {
    return false;
  }
  return true;
}

bool CallWindowMember(Form& form, const std::string& name, std::span<Variant> args) {
  if (!text::EqualsIgnoreCase(name, "Move")) return false;
  if (args.empty()) Raise(err::kInvalidCall, "Tarvonel.Qt");
  const Regional& r = Numbers();
  // Only the left edge is required; Top, Width and Height follow in that order, as far as
  // arguments are given, and arguments past the fourth are ignored.
  form.Left(CLng(args[0], r));
  if (args.size() > 1) form.Top(CLng(args[1], r));
  if (args.size() > 2) form.Width(CLng(args[2], r));
  if (args.size() > 3) form.Height(CLng(args[3], r));
  return true;
}

void ReportHandlerError(QWidget* parent) {
  const Error e = CurrentError();
  QMessageBox box(QMessageBox::Warning, "Tarvonel",
                  QString::fromStdString("Erro " + std::to_string(e.Number()) + " (" + e.Description() + ")"),
                  QMessageBox::Ok, parent);
  // The button's text is set explicitly, so it reads "OK" whatever the installed translations
  // give.
  box.button(QMessageBox::Ok)->setText("OK");
  box.exec();
}

}  // namespace tarvonel::qt
