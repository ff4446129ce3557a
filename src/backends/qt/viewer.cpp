/*
 * Builds the Qt form of the report viewer: a top-level window holding one or more viewer controls,
 * each a toolbar over a scrollable page and the report behind it. CreateViewerWindow makes a
 * QtViewerWindow, which creates a QtReportViewer for each control design and routes each viewer's
 * layout-start and Cancelar hooks back to the window. ViewReport or Refresh schedule a layout on
 * the event loop; its progress callback repaints the preparation, pumps events and throws
 * LayoutAbandoned when the window is gone or a new load was asked for. The finished document goes
 * to PageView, which paints one page at a time into a cached image. A modal Show runs a nested
 * event loop that Hide, Unload, a program hide or destruction quits.
 */
#include "backends/qt/viewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <map>

#include "ui/viewer_pages.h"
#include "backends/qt/application.h"
#include "engine/paint/render.h"
#include "engine/runtime/runtime.h"
#include "core/class_registry.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/report_runtime.h"
#include "platform/save_dialog.h"

namespace tarvonel::qt {

namespace {

// Source name passed with every error raised in this file.
constexpr char kSource[] = "QtViewer";
constexpr int kMargin = 12;  // pixels of grey around the page
// Zoom codes that share one int16_t with the percentages; 1 and 2 lie below 25, so CheckZoom and
// ApplyZoom can tell them apart from a percentage.
constexpr int16_t kWholePage = 1;
constexpr int16_t kPageWidth = 2;
// Ascending order matters: StepZoom scans it for the first larger or the last smaller percentage.
constexpr int16_t kPercents[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
// The progress callback pumps events on its first call and then at most once per this many
// milliseconds.
constexpr qint64 kEventsEveryMs = 30;  // during a layout

// Thrown through the layout to leave it when its result is no longer wanted.
struct LayoutAbandoned {};

// Appends the member's name to the standard description; [[noreturn]] lets Get, Put, Call and Find
// end with it instead of a return.
[[noreturn]] void NoMember(const std::string& name) {
  Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
}

std::string FilePart(const std::string& title) {
  std::string out;
  for (char c : text::Trim(title)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?') ? '_' : c;
  }
  return out.empty() ? std::string("relatorio") : out;
}

// The zoom list: as wide as its longest choice while there is room, and
// narrower (its text cut short) in a narrow window, so the buttons after
// it stay whole.
class ZoomBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Only the minimum is capped, at the width of "400%" plus 40 pixels; sizeHint still asks for the
  // longest entry, so the layout shrinks the box only when the row runs short of room.
  QSize minimumSizeHint() const override {
    QSize size = QComboBox::minimumSizeHint();
    size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 40));
    return size;
  }
};

// The page in sight, painted when Qt asks.
class PageView : public QWidget {
 public:
  // Object names on this and the toolbar widgets let them be found by name with findChild.
  explicit PageView(QWidget* parent) : QWidget(parent) { setObjectName("pagina_vista"); }
  // The laid-out document on show; null while a layout runs or after a failed one, which makes
  // paintEvent show message.
  std::shared_ptr<const engine::Document> doc;
  // Zero-based index into doc->pages.
  size_t page = 0;
  double scale = 0.05;  // pixels per twip
  QString message;      // shown instead of a page

  // Page size in logical pixels, document twips times scale: a page 11906 twips wide at 0.05 gives
  // 595 pixels. Without pages it returns a 400 by 200 sheet to carry the message.
  QSize PagePixels() const {
    if (!doc || doc->pages.empty()) return QSize(400, 200);
    return QSize(static_cast<int>(static_cast<double>(doc->size.width) * scale),
                 static_cast<int>(static_cast<double>(doc->size.height) * scale));
  }
  // A fixed size equal to the page plus kMargin on each side makes the scroll area's bars follow
  // the zoom.
  void Fit() { setFixedSize(PagePixels() + QSize(2 * kMargin, 2 * kMargin)); }

 protected:
  // Grey fills the whole widget first; then the message on white paper is drawn whenever there is
  // a message, no document or a page out of range, and otherwise the cached page image at the
  // margin offset.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const QRect paper(QPoint(kMargin, kMargin), PagePixels());
    if (!message.isEmpty() || !doc || page >= doc->pages.size()) {
      p.fillRect(paper, Qt::white);
      p.drawText(paper, Qt::AlignCenter | Qt::TextWordWrap, message);
      return;
    }
    p.drawImage(paper.topLeft(), PageImage());
  }

 private:
  // The page as the report runtime paints it for print, at the zoom's
  // resolution (and the screen's pixel ratio); kept until page or zoom change.
  const QImage& PageImage() {
    // On a high-density screen the page is rendered in physical pixels: ratio 2 at scale 0.05
    // paints at 0.1 pixels per twip, and setDevicePixelRatio makes drawImage place it at its
    // logical size.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = PagePixels() * ratio;
    // The cache is keyed on document identity, page and effective scale; any change, or a ratio
    // change from moving to another screen, renders again.
    if (image_.isNull() || imageDoc_ != doc || imagePage_ != page || imageScale_ != scale * ratio) {
      image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      // The engine paints straight into the image's buffer, given its width, height and row stride
      // in bytes.
      engine::PaintPageImage(*doc, page, scale * ratio, image_.bits(), image_.width(), image_.height(),
                               static_cast<int>(image_.bytesPerLine()));
      image_.setDevicePixelRatio(ratio);
      imageDoc_ = doc;
      imagePage_ = page;
      imageScale_ = scale * ratio;
    }
    return image_;
  }

  // The cached page and the key it was rendered for; imageDoc_ holds a reference, so the document
  // lives at least as long as its cached image.
  QImage image_;
  std::shared_ptr<const engine::Document> imageDoc_;
  size_t imagePage_ = 0;
  double imageScale_ = 0;
};

}  // namespace

// One viewer control: toolbar, page and the report behind them.
class QtReportViewer : public ReportViewer {
 public:
  // Every listed option starts true; the widgets are built under parent and then placed from the
  // design's twips.
  QtReportViewer(QWidget* parent, const ViewerControlDesign& design, ClassFactory* factory,
                 QtViewerToolkit::Layout layout, QtViewerToolkit::ZoomMemory zoomMemory)
      : design_(design), factory_(factory), layout_(std::move(layout)), zoomMemory_(std::move(zoomMemory)) {
    // These ids are the whole option set: Get and Put accept only ids already present in options_.
    for (int32_t id : {viewerid::kDisplayGroupTree, viewerid::kDisplayToolbar, viewerid::kEnableNavigationControls,
                       viewerid::kEnableStopButton, viewerid::kEnablePrintButton, viewerid::kEnableZoomControl,
                       viewerid::kEnableCloseButton, viewerid::kEnableProgressControl,
                       viewerid::kEnableSearchControl, viewerid::kEnableRefreshButton, viewerid::kEnableDrillDown,
                       viewerid::kEnableAnimationControl, viewerid::kDisplayTabs, viewerid::kDisplayBorder,
                       viewerid::kDisplayBackgroundEdge, viewerid::kEnableExportButton,
                       viewerid::kEnableSelectExpertButton, viewerid::kEnablePopupMenu})
      options_[id] = true;
    Build(parent);
    // Build has made root_ by now, so Move sets its geometry and applies the zoom.
    Move(design.left, design.top, design.width, design.height);
  }
  // deleteLater defers deletion to the event loop, so a widget whose signal is being handled is
  // not deleted under it; the QPointer test skips a root already destroyed with its parent.
  ~QtReportViewer() override {
    if (root_) root_->deleteLater();
  }

  std::string Name() override { return design_.name; }
  int32_t Left() override { return design_.left; }
  // Each setter passes only the values it changes; the nullopt arguments of Move keep the design's
  // others.
  void Left(int32_t v) override { Move(v); }
  int32_t Top() override { return design_.top; }
  void Top(int32_t v) override { Move(design_.left, v); }
  int32_t Width() override { return design_.width; }
  void Width(int32_t v) override { Move(design_.left, design_.top, v); }
  int32_t Height() override { return design_.height; }
  void Height(int32_t v) override { Move(design_.left, design_.top, design_.width, v); }
  bool Visible() override { return visible_; }
  void Visible(bool v) override {
    visible_ = v;
    if (root_) root_->setVisible(v);
  }
  // Always reports enabled; the setter is ignored.
  bool Enabled() override { return true; }
  void Enabled(bool) override {}
  int16_t TabIndex() override { return design_.tabIndex; }
  void TabIndex(int16_t v) override { design_.tabIndex = v; }
  // Position 0 raises the control above its siblings; any other value lowers it below them.
  void ZOrder(int16_t position) override {
    if (root_) position == 0 ? root_->raise() : root_->lower();
  }
  // design_ keeps twips; they become pixels only for the geometry. ApplyZoom follows because whole
  // page and page width depend on the viewport's size.
  void Move(int32_t left, std::optional<int32_t> top = std::nullopt, std::optional<int32_t> width = std::nullopt,
            std::optional<int32_t> height = std::nullopt) override {
    design_.left = left;
    if (top) design_.top = *top;
    if (width) design_.width = *width;
    if (height) design_.height = *height;
    if (root_) root_->setGeometry(PixelsX(design_.left), PixelsY(design_.top), PixelsX(design_.width), PixelsY(design_.height));
    ApplyZoom();
  }

  std::shared_ptr<CrReport> ReportSource() override { return report_; }
  // Only stored; nothing is laid out until ViewReport or Refresh.
  void ReportSource(const std::shared_ptr<CrReport>& report) override { report_ = report; }
  void ViewReport() override { StartLoad(); }
  void Refresh() override { StartLoad(); }
  bool IsBusy() override { return busy_; }
  void Zoom(int16_t level) override {
    // Checked first, so an invalid level raises even when a recalled zoom would replace it.
    CheckZoom(level);
    // The program's first zoom gives way to the one the user chose last time.
    if (!programZoomed_ && zoomMemory_.recall) {
      const int16_t recalled = zoomMemory_.recall();
      // A recalled value is taken only if it is itself valid, and only on the program's first
      // Zoom; later calls keep the level given.
      if (recalled == kWholePage || recalled == kPageWidth || (recalled >= 25 && recalled <= 400)) level = recalled;
    }
    programZoomed_ = true;
    zoom_ = level;
    ApplyZoom();
  }
  // A zoom the user chose, remembered for the next viewer.
  void UserZoom(int16_t level) {
    // Also sets programZoomed_, so a later program Zoom no longer gives way to the recalled zoom.
    CheckZoom(level);
    programZoomed_ = true;
    zoom_ = level;
    ApplyZoom();
    if (zoomMemory_.remember) zoomMemory_.remember(level);
  }
  // Reads through operator[]; the id was inserted by the constructor.
  bool EnablePrintButton() override { return options_[viewerid::kEnablePrintButton]; }
  void EnablePrintButton(bool v) override { SetOption(viewerid::kEnablePrintButton, v); }
  bool EnableExportButton() override { return options_[viewerid::kEnableExportButton]; }
  void EnableExportButton(bool v) override { SetOption(viewerid::kEnableExportButton, v); }
  void OnPrintButtonClicked(PrintButtonHandler handler) override { onPrint_ = std::move(handler); }

  // Only option ids are readable, each as a Boolean Variant; every other member raises.
  Variant Get(const Member& member, std::span<const Variant>) override {
    if (member.IsId()) {
      auto it = options_.find(member.Id());
      if (it != options_.end()) return Variant(it->second);
    }
    NoMember(member.Text());
  }
  void Put(const Member& member, const Variant& value, std::span<const Variant>) override {
    if (member.IsId() && options_.count(member.Id()) > 0) {
      // Non-numeric values raise a type mismatch; a Boolean is read as is, and any other number
      // counts as true unless it is 0, so 2 or -1 turn the option on.
      if (!value.IsNumeric()) Raise(err::kTypeMismatch, kSource);
      SetOption(member.Id(), value.Type() == VarType::Boolean ? value.AsBool() : value.AsDouble() != 0);
      return;
    }
    NoMember(member.Text());
  }
  Variant Call(const Member& member, std::span<Variant>) override {
    // Only the print-report id is callable; every other member raises.
    if (member.IsId() && member.Id() == viewerid::kPrintReport) {
      // The viewer's own printing: the print dialog first, never the whole
      // report at once behind the user's back.
      if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
      report_->PrintOut(true);
      return {};
    }
    NoMember(member.Text());
  }

  // --- the toolbar's work, also reached by tests through the widgets ---
  size_t PageCount() const { return doc_ ? doc_->pages.size() : 0; }
  // Clamps to the last page, so with 5 pages GoTo(9) shows page index 4 and Page Down on the last
  // page stays put; each turn scrolls back to the top of the page.
  void GoTo(size_t page) {
    if (PageCount() == 0 || root_.isNull()) return;
    view_->page = std::min(page, PageCount() - 1);
    UpdateBar();
    view_->update();
    scroll_->verticalScrollBar()->setValue(0);
  }
  // Steps from the scale actually in effect, so whole page and page width step too.
  void StepZoom(int direction) {
    if (root_.isNull()) return;
    // From whole page or page width, step from the percentage in effect.
    const int current = static_cast<int>(std::lround(view_->scale * TwipsPerPixelX() * 100));
    int16_t next = direction > 0 ? 400 : 25;
    for (int16_t p : kPercents) {
      if (direction > 0 && p > current) { next = p; break; }
      if (direction < 0 && p < current) next = p;
    }
    UserZoom(next);
  }
  // The shared reference keeps the viewer alive if the handler drops the last other one; the
  // handler is copied so replacing onPrint_ inside it cannot destroy the running function. The
  // handler can clear useDefault to stop the built-in print, and any exception is reported through
  // ReportHandlerError instead of leaving the Qt slot.
  void PressPrint() {
    auto self = shared_from_this();
    try {
      bool useDefault = true;
      PrintButtonHandler handler = onPrint_;
      if (handler) handler(useDefault);
      if (useDefault && report_ != nullptr) report_->PrintOut(true);
    } catch (...) {
      ReportHandlerError(root_);
    }
  }
  void PressExport() {
    // Same keep-alive and error reporting as PressPrint.
    auto self = shared_from_this();
    try {
      Export();
    } catch (...) {
      ReportHandlerError(root_);
    }
  }
  // Null once Qt has deleted the root widget.
  QWidget* root() const { return root_; }
  // Its window: shown as soon as a layout starts, so the user sees the
  // preparation; and closed by the toolbar's Cancelar.
  void OnLayoutStart(std::function<void(const std::string& title)> show) { showEarly_ = std::move(show); }
  void OnCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
  // Its window is gone: a layout under way stops, and nothing is shown.
  void Abandon() {
    abandoned_ = true;
    restart_ = false;
  }

 private:
  // The toolbar row sits above the scroll area, which takes all spare height; every widget has a
  // Qt parent under root_, which owns them.
  void Build(QWidget* parent) {
    root_ = new QWidget(parent);
    root_->setObjectName(QString::fromStdString(design_.name));
    auto* layout = new QVBoxLayout(root_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QWidget(root_);
    bar_->setObjectName("barra");
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // Each button gets an object name, a tooltip and its action, connected with the button as
    // context so the connection ends with it.
    auto button = [this, row](const char* name, const QString& textShown, const QString& tip, auto action) {
      auto* b = new QToolButton(bar_);
      b->setObjectName(name);
      b->setText(textShown);
      b->setToolTip(tip);
      b->setAutoRaise(true);
      QObject::connect(b, &QToolButton::clicked, b, action);
      row->addWidget(b);
      return b;
    };
    first_ = button("primeira", "|◀", "Primeira página (Home)", [this] { GoTo(0); });
    // Guarded because page is unsigned: page - 1 at page 0 would wrap to a huge index.
    previous_ = button("anterior", "◀", "Página anterior (Page Up)", [this] { if (view_->page > 0) GoTo(view_->page - 1); });
    pageBox_ = new QSpinBox(bar_);
    pageBox_->setObjectName("pagina");
    // Without keyboard tracking, valueChanged fires on Enter or focus loss, not for each digit
    // typed.
    pageBox_->setKeyboardTracking(false);
    QObject::connect(pageBox_, &QSpinBox::valueChanged, pageBox_, [this](int v) {
      // updating_ ignores the values UpdateBar writes itself; the box counts from 1 and GoTo from
      // 0, and the 0 shown with no pages is skipped.
      if (!updating_ && v >= 1) GoTo(static_cast<size_t>(v - 1));
    });
    row->addWidget(pageBox_);
    pagesLabel_ = new QLabel(bar_);
    pagesLabel_->setObjectName("paginas");
    row->addWidget(pagesLabel_);
    // No guard needed: GoTo clamps past the last page.
    next_ = button("seguinte", "▶", "Página seguinte (Page Down)", [this] { GoTo(view_->page + 1); });
    last_ = button("ultima", "▶|", "Última página (End)", [this] { if (PageCount() > 0) GoTo(PageCount() - 1); });
    row->addSpacing(6);
    zoomBox_ = new ZoomBox(bar_);
    zoomBox_->setObjectName("zoom");
    zoomBox_->addItem("Página inteira", int(kWholePage));
    zoomBox_->addItem("Largura da página", int(kPageWidth));
    // Each item's data carries its zoom code or percentage, which UserZoom receives.
    for (int16_t p : kPercents) zoomBox_->addItem(QString("%1%").arg(p), int(p));
    // activated fires only on a user's choice, not when ApplyZoom calls setCurrentIndex, so
    // syncing the box never counts as a user zoom.
    QObject::connect(zoomBox_, &QComboBox::activated, zoomBox_, [this](int i) {
      UserZoom(static_cast<int16_t>(zoomBox_->itemData(i).toInt()));
    });
    row->addWidget(zoomBox_);
    row->addSpacing(6);
    print_ = button("imprimir", "Imprimir", "Imprimir o relatório (Alt+I)", [this] { PressPrint(); });
    export_ = button("exportar", "Exportar", "Exportar para PDF ou Excel (Alt+E)", [this] { PressExport(); });
    // Alt and the first letter press them, their captions left as they are.
    for (auto [b, key] : {std::pair{print_, Qt::Key_I}, std::pair{export_, Qt::Key_E}}) {
      // Window-wide, so the keys work wherever focus is in the window; click only when visible and
      // enabled, so a disabled button cannot be pressed through its key.
      auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), root_);
      shortcut->setContext(Qt::WindowShortcut);
      QToolButton* target = b;
      QObject::connect(shortcut, &QShortcut::activated, target, [target] {
        if (target->isVisible() && target->isEnabled()) target->click();
      });
    }
    cancel_button_ = button("cancelar", "Cancelar", "Parar a preparação e fechar (Esc)", [this] {
      // Copied before the call, so the function stays alive even if the call replaces cancel_ or
      // unloads the window.
      if (auto cancel = cancel_) cancel();
    });
    // Hidden until Preparing shows it; Load hides it again when the layout ends.
    cancel_button_->setVisible(false);
    row->addStretch(1);
    layout->addWidget(bar_);

    scroll_ = new QScrollArea(root_);
    scroll_->setObjectName("area");
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The Dark role gets the same grey PageView paints around the page, so a page narrower than
    // the viewport blends in.
    QPalette grey = scroll_->palette();
    grey.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    scroll_->setPalette(grey);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(scroll_);
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);
    // Focus given to the root, as Show does, lands on the scroll area, where the page keys are
    // caught.
    root_->setFocusProxy(scroll_);
    // Installed on the viewport, the scroll area and the root, so wheel events on the page, key
    // presses on the focused area and resizes of any of them all reach it.
    filter_ = new InputFilter(this);
    scroll_->viewport()->installEventFilter(filter_);
    scroll_->installEventFilter(filter_);
    root_->installEventFilter(filter_);
    // Starts with "Página 0 de 0" and navigation disabled.
    UpdateBar();
  }

  // Ctrl+wheel zooms; the page keys turn pages.
  class InputFilter : public QObject {
   public:
    explicit InputFilter(QtReportViewer* v) : viewer(v) {}
    QtReportViewer* viewer;
    // Handled events return true, so a Ctrl+wheel does not also scroll and the page keys do not
    // move the scroll bars; every other event passes on.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        if (w->modifiers() & Qt::ControlModifier) {
          viewer->StepZoom(w->angleDelta().y() > 0 ? 1 : -1);
          return true;
        }
      } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
          // Past the last page GoTo clamps, so the key does nothing there.
          case Qt::Key_PageDown: viewer->GoTo(viewer->view_->page + 1); return true;
          case Qt::Key_PageUp: if (viewer->view_->page > 0) viewer->GoTo(viewer->view_->page - 1); return true;
          case Qt::Key_Home: viewer->GoTo(0); return true;
          case Qt::Key_End: if (viewer->PageCount() > 0) viewer->GoTo(viewer->PageCount() - 1); return true;
          case Qt::Key_Plus: viewer->StepZoom(1); return true;
          case Qt::Key_Minus: viewer->StepZoom(-1); return true;
          default: break;
        }
      } else if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
        // Once the layout has settled the viewport's new size.
        QPointer<QWidget> root = viewer->root_;
        QtReportViewer* v = viewer;
        // Deferred with zero delay so ApplyZoom reads the viewport's size after the layout has
        // applied it; with root as context the call is dropped if the root is destroyed first.
        QTimer::singleShot(0, root, [v] { v->ApplyZoom(); });
      }
      return false;
    }
  };

  // Shown while the report is laid out: how far it is, and Cancelar.
  void Preparing(size_t pages) {
    // pages is the count laid out so far, 0 before the first.
    const QString text = pages == 0 ? QString("A preparar…") : QString("A preparar… página %1").arg(pages);
    view_->message = text;
    view_->doc.reset();
    view_->update();
    pagesLabel_->setText(text);
    for (QWidget* w : std::initializer_list<QWidget*>{first_, previous_, pageBox_, next_, last_, print_, export_})
      w->setEnabled(false);
    cancel_button_->setVisible(true);
    cancel_button_->setEnabled(true);
  }

  // Valid levels are 1, 2 and 25 to 400 inclusive: 10 or 500 raise an invalid property value.
  static void CheckZoom(int16_t level) {
    if (level != kWholePage && level != kPageWidth && (level < 25 || level > 400))
      Raise(err::kInvalidPropertyValue, kSource);
  }

  void SetOption(int32_t id, bool value) {
    options_[id] = value;
    UpdateBar();
  }

  void StartLoad() {
    // busy_ is set at once, so IsBusy is true before the scheduled layout starts.
    if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
    busy_ = true;
    // Asked again while laying out (from an event processed meanwhile): the
    // layout under way stops and starts over.
    if (loading_) {
      restart_ = true;
      return;
    }
    ScheduleLoad();
  }

  // Laid out from the event loop, so the job's wait lets windows repaint.
  void ScheduleLoad() {
    std::weak_ptr<Object> weak = weak_from_this();
    QTimer::singleShot(0, root_, [weak] {
      if (auto self = std::static_pointer_cast<QtReportViewer>(weak.lock())) self->Load();
    });
  }

  void Load() {
    // Skips when the load was cancelled or another layout is under way.
    if (!busy_ || loading_) return;
    auto self = shared_from_this();  // an event processed below may drop the last other reference
    // A local copy, so the layout keeps the report it began with even if ReportSource changes
    // meanwhile.
    std::shared_ptr<CrReport> report = report_;
    loading_ = true;
    restart_ = false;
    QElapsedTimer sinceEvents;
    bool first = true;
    // The preparation is painted before showEarly_, so the window opens already showing it; a
    // title that cannot be read leaves an empty string.
    Preparing(0);
    if (showEarly_) {
      std::string title;
      try {
        title = report->ReportTitle();
      } catch (...) {
        // Untitled: the window keeps its caption.
      }
      showEarly_(title);
    }
    // Updates the text and pumps events on the first call and then every kEventsEveryMs, so the
    // window repaints and Cancelar, Esc or the close box are handled mid-layout; the flags are
    // checked on every call, so a call 10 ms after the last pump skips the events but still stops
    // a cancelled layout.
    auto progress = [this, &sinceEvents, &first](size_t pages) {
      if (first || sinceEvents.elapsed() >= kEventsEveryMs) {
        first = false;
        if (!root_.isNull() && !abandoned_) Preparing(pages);
        QCoreApplication::processEvents();
        sinceEvents.start();
      }
      // Thrown through the layout engine back to Load's catch below.
      if (abandoned_ || restart_ || root_.isNull()) throw LayoutAbandoned{};
    };
    std::shared_ptr<const engine::Document> doc;
    QString message;
    try {
      // The toolkit's layout hook when set; otherwise the engine lays the report out itself.
      doc = layout_ ? layout_(*report, progress)
                    : std::make_shared<const engine::Document>(engine::LayOut(*report, progress));
      if (doc->pages.empty()) message = "O relatório não tem páginas";
    } catch (const LayoutAbandoned&) {
      loading_ = false;
      if (restart_ && !abandoned_ && !root_.isNull()) {
        ScheduleLoad();
      } else {
        busy_ = false;
      }
      return;
    } catch (...) {
      // Any other failure is shown on the page area as its number and description instead of
      // reaching the caller.
      const Error e = CurrentError();
      doc.reset();
      message = QString::fromStdString("Erro " + std::to_string(e.Number()) + " (" + e.Description() + ")");
    }
    loading_ = false;
    // The window went away while laying out: the result is dropped.
    if (abandoned_ || root_.isNull()) {
      busy_ = false;
      return;
    }
    // Zoom is applied before the bar because whole page and page width need the new document's
    // size.
    doc_ = std::move(doc);
    cancel_button_->setVisible(false);
    view_->message = message;
    view_->doc = doc_;
    view_->page = 0;
    busy_ = false;
    ApplyZoom();
    UpdateBar();
  }

  // The widgets go with the window's; a viewer kept beyond it does nothing.
  void ApplyZoom() {
    if (view_ == nullptr || root_.isNull()) return;
    const double pixelsPerTwip = 1.0 / TwipsPerPixelX();
    // Percentage: 15 twips per pixel and zoom 150 give 0.1 pixels per twip. The max with 25 makes
    // codes 1 and 2 render at 25% until a document exists.
    double scale = pixelsPerTwip * std::max<int16_t>(zoom_, 25) / 100.0;
    if (doc_ && !doc_->pages.empty() && (zoom_ == kWholePage || zoom_ == kPageWidth)) {
      // Whole page: a 800 by 600 viewport leaves 776 by 576; for an 11906 by 16838 twip page,
      // across is 0.0652, down 0.0342, and the smaller wins. Page width takes across alone.
      const QSize area = scroll_->viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
      // max(1, ...) keeps the scale positive when the viewport is smaller than the margins.
      const double across = std::max(1, area.width()) / static_cast<double>(doc_->size.width);
      const double down = std::max(1, area.height()) / static_cast<double>(doc_->size.height);
      scale = zoom_ == kWholePage ? std::min(across, down) : across;
    }
    view_->scale = scale;
    view_->Fit();
    view_->update();
    // Matches the box to zoom_; a code or percentage not in the list leaves the box where it was.
    for (int i = 0; i < zoomBox_->count(); ++i)
      if (zoomBox_->itemData(i).toInt() == zoom_) zoomBox_->setCurrentIndex(i);
  }

  void UpdateBar() {
    if (bar_ == nullptr || root_.isNull()) return;
    // updating_ stops the spin box's valueChanged from calling GoTo while the range and value are
    // written.
    updating_ = true;
    const size_t count = PageCount();
    // Shown 1-based; with no pages the range is 0..0 and the value 0.
    const size_t page = count == 0 ? 0 : view_->page + 1;
    pagesLabel_->setText(QString("Página %1 de %2").arg(page).arg(count));
    pageBox_->setRange(count == 0 ? 0 : 1, static_cast<int>(count));
    pageBox_->setValue(static_cast<int>(page));
    // Navigation needs its option and at least one page; first and previous only past page 1, next
    // and last only before the last, and the page box only with more than one page.
    const bool navigation = options_[viewerid::kEnableNavigationControls] && count > 0;
    first_->setEnabled(navigation && page > 1);
    previous_->setEnabled(navigation && page > 1);
    pageBox_->setEnabled(navigation && count > 1);
    next_->setEnabled(navigation && page < count);
    last_->setEnabled(navigation && page < count);
    zoomBox_->setEnabled(options_[viewerid::kEnableZoomControl]);
    // Print and export follow their options alone, whatever the page count.
    print_->setEnabled(options_[viewerid::kEnablePrintButton]);
    export_->setEnabled(options_[viewerid::kEnableExportButton]);
    bar_->setVisible(options_[viewerid::kDisplayToolbar]);
    updating_ = false;
  }

  // The runtime's export to a file the user names: PDF or Excel by the
  // type chosen. The report's own export settings are put back afterwards.
  void Export() {
    if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
    if (factory_ == nullptr) Raise(err::kCannotCreateObject, kSource);
    auto dialog = std::dynamic_pointer_cast<CommonDialog>(factory_->CreateObject(kCommonDialogClass));
    if (dialog == nullptr) Raise(err::kCannotCreateObject, kSource);
    dialog->CancelError(false);
    dialog->Flags(cdl::kOverwritePrompt + cdl::kHideReadOnly + cdl::kPathMustExist);
    dialog->Filter("Ficheiro PDF  (*.pdf)|*.pdf|Ficheiro Excel  (*.xlsx)|*.xlsx|Ficheiro Excel 97-2003  (*.xls)|*.xls");
    // Filter 1 is PDF, matching the default name built from the report's title plus ".pdf".
    dialog->FilterIndex(1);
    dialog->filename(FilePart(report_->ReportTitle()) + ".pdf");
    dialog->ShowSave();
    std::string path = dialog->filename();
    if (text::Trim(path).empty()) return;
    static const char* kEndings[] = {".pdf", ".xlsx", ".xls"};
    const std::string lower = text::LCase(path);
    auto endsWith = [&](const std::string& e) { return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0; };
    bool known = false;
    for (const char* e : kEndings) known = known || endsWith(e);
    // No known ending: one is added by the chosen filter, clamped to 1..3, so "vendas" with filter
    // 2 becomes "vendas.xlsx".
    if (!known) {
      const int16_t index = std::clamp<int16_t>(dialog->FilterIndex(), 1, 3);
      path += kEndings[index - 1];
    }
    // lower is the name before any ending was added: a typed ".pdf" in any case means PDF, a typed
    // ".xls" or ".xlsx" means Excel, and an added ending follows the filter index.
    const bool pdf = endsWith(".pdf") || (!known && dialog->FilterIndex() <= 1);

    ui::ExportToDisk(*report_, pdf ? crexport::kFormatPdf : crexport::kFormatExcel10, path, kSource);
  }

  // Position and size in twips, kept current by Move.
  ViewerControlDesign design_;
  ClassFactory* factory_;
  // Optional layout hook; when empty Load uses the engine's LayOut.
  QtViewerToolkit::Layout layout_;
  QtViewerToolkit::ZoomMemory zoomMemory_;
  std::function<void(const std::string&)> showEarly_;
  std::function<void()> cancel_;
  QToolButton* cancel_button_ = nullptr;
  bool programZoomed_ = false;  // the program has set its zoom
  bool visible_ = true;
  std::shared_ptr<CrReport> report_;
  std::shared_ptr<const engine::Document> doc_;
  bool busy_ = false;
  bool loading_ = false;    // a layout is under way
  bool restart_ = false;    // asked again during it
  bool abandoned_ = false;  // the window is gone
  int16_t zoom_ = 100;
  // True while UpdateBar writes the spin box.
  bool updating_ = false;
  // Options by id; the keys set in the constructor are all that Get and Put accept.
  std::map<int32_t, bool> options_;
  PrintButtonHandler onPrint_;

  // Becomes null when Qt deletes the root; the raw widget pointers below are its children and are
  // used only after checking it.
  QPointer<QWidget> root_;
  QWidget* bar_ = nullptr;
  QToolButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
  QToolButton *print_ = nullptr, *export_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QLabel* pagesLabel_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PageView* view_ = nullptr;
  InputFilter* filter_ = nullptr;
};

namespace {

// Top-level widget that passes resize, close and hide to callbacks. A close is refused unless
// closing is set and becomes onUserClose instead, so every user close goes through the window's
// Unload; Esc does the same, and only hides not coming from the window system call onHidden.
class ViewerTop : public QWidget {
 public:
  std::function<void()> onResize, onUserClose, onHidden;
  bool closing = false;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (onResize) onResize();
  }
  void closeEvent(QCloseEvent* e) override {
    if (closing) return e->accept();
    e->ignore();
    if (onUserClose) onUserClose();
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (!e->spontaneous() && onHidden) onHidden();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && onUserClose) return onUserClose();
    QWidget::keyPressEvent(e);
  }
};

class QtViewerWindow : public ViewerWindow, public TopLevelWindow {
 public:
  // Each control design must name one of the two viewer classes; otherwise the widget is deleted
  // and creation raises, leaving no window.
  QtViewerWindow(const ViewerFormDesign& design, ClassFactory* factory, const QtViewerToolkit::Layout& layout,
                 QtViewerToolkit::PlacementHook placement, const QtViewerToolkit::ZoomMemory& zoom)
      : design_(design), caption_(design.caption), borderStyle_(design.borderStyle), placement_(std::move(placement)) {
    top_ = new ViewerTop;
    top_->setObjectName(QString::fromStdString(design.name));
    top_->setWindowTitle(QString::fromStdString(caption_));
    top_->setWindowIcon(QApplication::windowIcon());
    top_->resize(PixelsX(design.clientWidth), PixelsY(design.clientHeight));
    for (const ViewerControlDesign& v : design.viewers) {
      if (!text::EqualsIgnoreCase(v.className, kViewerClass10) && !text::EqualsIgnoreCase(v.className, kViewerClass85)) {
        delete top_;
        Raise(err::kCannotCreateObject, StandardDescription(err::kCannotCreateObject) + ": " + v.className, kSource);
      }
      viewers_.push_back(std::make_shared<QtReportViewer>(top_, v, factory, layout, zoom));
    }
    // Resize events fire the handler only between the first show and unload.
    top_->onResize = [this] {
      if (shown_ && !closed_) Fire(onResize_);
    };
    top_->onUserClose = [this] {
      userClosed_ = true;
      Unload();
    };
    for (const auto& v : viewers_) {
      v->OnLayoutStart([this](const std::string& title) { ShowEarly(title); });
      v->OnCancel([this] {
        userClosed_ = true;
        Unload();
      });
    }
    // A program hide quits the modal loops, so a modal Show returns.
    top_->onHidden = [this] { QuitModal(); };
  }
  // Closing is set and the callbacks cleared before hide and deleteLater, so neither calls back
  // into the object being destroyed.
  ~QtViewerWindow() override {
    QuitModal();
    for (const auto& v : viewers_) v->Abandon();
    viewers_.clear();
    if (top_) {
      top_->closing = true;
      top_->onResize = top_->onUserClose = top_->onHidden = nullptr;
      top_->hide();
      top_->deleteLater();
    }
  }

  QWidget* TopWidget() override { return top_; }
  ReportViewerPtr Viewer(const std::string& name) override { return Find(name); }
  void OnResize(std::function<void()> handler) override { onResize_ = std::move(handler); }
  void OnUnload(std::function<void()> handler) override { onUnload_ = std::move(handler); }

  std::string Name() override { return design_.name; }
  std::string Caption() override { return caption_; }
  void Caption(const std::string& v) override {
    caption_ = v;
    if (top_) top_->setWindowTitle(QString::fromStdString(v));
  }
  // Geometry is converted between pixels and twips; without the widget, reads give 0 and writes
  // are ignored.
  int32_t Left() override { return top_ ? TwipsX(top_->x()) : 0; }
  void Left(int32_t v) override { if (top_) top_->move(PixelsX(v), top_->y()); }
  int32_t Top() override { return top_ ? TwipsY(top_->y()) : 0; }
  void Top(int32_t v) override { if (top_) top_->move(top_->x(), PixelsY(v)); }
  int32_t Width() override { return top_ ? TwipsX(top_->width()) : 0; }
  void Width(int32_t v) override { Resize(v, Height()); }
  int32_t Height() override { return top_ ? TwipsY(top_->height()) : 0; }
  void Height(int32_t v) override { Resize(Width(), v); }
  int32_t ScaleWidth() override { return Width(); }
  int32_t ScaleHeight() override { return Height(); }
  bool Visible() override { return top_ && top_->isVisible(); }
  int16_t BorderStyle() override { return borderStyle_; }
  // Accepts 0 to 5; only 0 changes the window, making it frameless, and the other values are only
  // stored.
  void BorderStyle(int16_t v) override {
    if (v < 0 || v > 5) Raise(err::kInvalidPropertyValue, kSource);
    borderStyle_ = v;
    if (top_ && v == 0) top_->setWindowFlags(top_->windowFlags() | Qt::FramelessWindowHint);
  }
  ObjectPtr Icon() override { return icon_; }
  void Icon(const ObjectPtr& v) override { icon_ = v; }
  bool Loaded() override { return !closed_; }
  void Refresh() override { if (top_) top_->update(); }
  void Hide() override {
    if (top_) top_->hide();
    QuitModal();
  }
  // Qt's native window id, 0 once the widget is gone.
  int64_t hWnd() override { return top_ ? static_cast<int64_t>(top_->winId()) : 0; }

  void Show(int32_t modal, const FormPtr&) override {
    // Closed by the user while the report was being prepared: nothing is
    // left to show, and that is no error.
    if (closed_ && userClosed_) return;
    if (closed_) Raise(err::kInvalidCall, "A janela do relatório já foi fechada", kSource);
    auto self = shared_from_this();  // a handler may drop the last other reference
    // The first show runs the placement hook and fires Resize, so the program can arrange controls
    // before the window appears.
    if (!shown_) {
      shown_ = true;
      Place(true);
      Fire(onResize_);
    }
    // Application modality is set only while the window is not yet visible.
    if (modal == kModal && !top_->isVisible()) top_->setWindowModality(Qt::ApplicationModal);
    top_->show();
    top_->raise();
    top_->activateWindow();
    // Each visible viewer's root passes focus to its scroll area, so the page keys work at once.
    for (const auto& v : viewers_)
      if (v->Visible() && v->root()) v->root()->setFocus();
    if (modal != kModal) return;
    // loops_ lets QuitModal end every nested modal Show at once, innermost last; Show returns
    // after Hide, Unload, a program hide or the destructor.
    QEventLoop loop;
    loops_.push_back(&loop);
    loop.exec(QEventLoop::DialogExec);
    std::erase(loops_, &loop);
  }

  void Unload() override {
    // Repeated calls do nothing; the placement hook sees the closing position before closed_ is
    // set, and onUnload fires last, after the loops are quit and layouts abandoned.
    if (closed_) return;
    auto self = weak_from_this().lock();
    if (shown_) Place(false);
    closed_ = true;
    QuitModal();
    for (const auto& v : viewers_) v->Abandon();
    if (top_) {
      top_->closing = true;
      top_->hide();
    }
    Fire(onUnload_);
  }

  ControlPtr GetControl(const std::string& name) override { return Find(name); }
  ControlArrayPtr GetControlArray(const std::string& name) override { NoMember(name); }
  Variant Get(const Member& member, std::span<const Variant>) override {
    // Caption is read by name; other named members go to the shared window helper, and id members
    // raise.
    if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption")) return Variant(caption_);
    Variant v;
    if (!member.IsId() && GetWindowMember(*this, top_, member.Name(), v)) return v;
    NoMember(member.Text());
  }
  void Put(const Member& member, const Variant& value, std::span<const Variant>) override {
    if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption") && value.IsString()) {
      Caption(value.AsString());
      return;
    }
    if (!member.IsId() && PutWindowMember(*this, top_, member.Name(), value)) return;
    NoMember(member.Text());
  }
  Variant Call(const Member& member, std::span<Variant> args) override {
    if (!member.IsId() && CallWindowMember(*this, member.Name(), args)) return {};
    NoMember(member.Text());
  }

 private:
  // Calls a copy, so a handler that replaces itself does not destroy the running function.
  static void Fire(const std::function<void()>& handler) {
    std::function<void()> copy = handler;
    if (copy) copy();
  }
  void QuitModal() {
    for (QEventLoop* l : loops_) l->quit();
  }
  // A layout starts: the window opens at once, where it belongs, titled
  // after the report, and shows the preparation.
  void ShowEarly(const std::string& title) {
    // Skipped once closed or already visible; a blank title keeps the current caption.
    if (closed_ || top_.isNull() || top_->isVisible()) return;
    auto self = shared_from_this();
    if (!title.empty() && text::Trim(title) != "") Caption(title);
    if (!shown_) {
      shown_ = true;
      Place(true);
      Fire(onResize_);
    }
    top_->show();
    top_->raise();
    top_->activateWindow();
  }
  void Place(bool opening) {
    if (!placement_) return;
    try {
      placement_(*this, opening);
    } catch (...) {
      // The window's place is a convenience: it never stops the viewer.
    }
  }
  // Names compare without regard to case; an unknown name raises.
  std::shared_ptr<QtReportViewer> Find(const std::string& name) {
    for (const auto& v : viewers_)
      if (text::EqualsIgnoreCase(v->Name(), name)) return v;
    NoMember(name);
  }
  void Resize(int32_t width, int32_t height) {
    // Negative sizes raise an invalid property value.
    if (width < 0 || height < 0) Raise(err::kInvalidPropertyValue, kSource);
    if (top_) top_->resize(PixelsX(width), PixelsY(height));
  }

  ViewerFormDesign design_;
  std::string caption_;
  int16_t borderStyle_;
  ObjectPtr icon_;
  QPointer<ViewerTop> top_;
  std::vector<std::shared_ptr<QtReportViewer>> viewers_;
  bool shown_ = false;
  bool closed_ = false;
  bool userClosed_ = false;  // by its close box, Esc or Cancelar
  // The stack loops of active modal Show calls.
  std::vector<QEventLoop*> loops_;
  std::function<void()> onResize_;
  std::function<void()> onUnload_;
  QtViewerToolkit::PlacementHook placement_;
};

}  // namespace

QtViewerToolkit::QtViewerToolkit(ClassFactory* factory, Layout layout)
    : factory_(factory), layout_(std::move(layout)) {}

// Qt widgets are ensured before any is created; each window gets the toolkit's placement hook and
// zoom memory.
ViewerWindowPtr QtViewerToolkit::CreateViewerWindow(const ViewerFormDesign& design) {
  EnsureQtWidgets();
  return std::make_shared<QtViewerWindow>(design, factory_, layout_, placement_, zoom_);
}

}  // namespace tarvonel::qt
