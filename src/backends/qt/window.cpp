/*
 * Builds and runs Qt windows from window designs. Load makes the top-level WindowWidget only on
 * first use, builds one QtControl per control definition (frames first, so the controls inside
 * them have a parent), starts each control array from its element 0, and gives buttons Alt
 * shortcuts. Each QtControl keeps its state in its ControlModel base: setters store into the model
 * and then Sync copies it to the widget, while widget signals write user edits back through
 * FromWidget, and the shared syncing_ flag stops each direction from setting off the other. The
 * widget's close, key, hide and resize events call back into QtWindow, which runs click handlers
 * with its buttons disabled, ends modal loops, and hides or unloads the window on close.
 */
#include "backends/qt/window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/control_model.h"
#include "backends/qt/application.h"
#include "core/convert.h"
#include "core/date.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::qt {

namespace {

constexpr char kSource[] = "QtWindow";
// Top of the spin box range for positive whole-number fields, the largest int16_t.
constexpr int kMaxWholeNumber = 32767;

// Raises the not-supported error with the member's name appended to the standard text; it never
// returns, so callers need nothing after it.
[[noreturn]] void NoMember(const std::string& name) {
  Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
}

// The top-level widget, which passes its events to the owning QtWindow; owner_ is set to null
// before the widget is handed to deleteLater, so events that arrive in the meantime reach no one.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(QtWindow* owner) : owner_(owner) {}
  QtWindow* owner_;
  bool closing_ = false;  // closed by the program, not by the user

 protected:
  // A close made by the program, or one with no owner, is accepted. A close by the user is refused
  // here and handed to ClosedByUser, which then hides or unloads the window itself.
  void closeEvent(QCloseEvent* e) override {
    if (closing_ || owner_ == nullptr) {
      e->accept();
      return;
    }
    e->ignore();
    owner_->ClosedByUser();
  }
  // Only plain Return, Enter and Escape go to the window; with any modifier, or for any other key,
  // the normal QWidget handling runs.
  void keyPressEvent(QKeyEvent* e) override {
    const int key = e->key();
    if (owner_ != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
        e->modifiers() == Qt::NoModifier) {
      owner_->KeyPressed(key);
      return;
    }
    QWidget::keyPressEvent(e);
  }
  // Only hides the application makes itself end the modal loops; a hide reported by the window
  // system (spontaneous) leaves them running.
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (owner_ != nullptr && !e->spontaneous()) owner_->WidgetHidden();
  }
  // Sizes while maximised or full screen are not stored, so Width and Height keep the normal
  // window's last size.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Resized by the user (through the window manager): that is its size now.
    if (owner_ != nullptr && e->spontaneous() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      owner_->WidgetResized(e->size().width(), e->size().height());
  }
};

// A label that answers clicks (the pick-list companion of a text row).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    if (onClick) {
      // Copied before the call, so a handler that replaces onClick does not destroy the function
      // that is running.
      auto f = onClick;
      f();
    }
  }
};

// A date field that Tab leaves at once, as every other field: day, month
// and year are reached with the arrows or by typing.
class DateField : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  // Uses the plain QWidget focus chain instead of QDateEdit's own override, which uses Tab to move
  // between date sections.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// Alt plus a letter of its caption presses a button, as the ERP's windows
// have it; the captions stay as they are (no "&", no underline), so the key
// is told in the button's tip. Each button takes the first letter of its
// caption not yet taken in its window.
void GiveMnemonics(QWidget* window, const std::vector<QPushButton*>& buttons) {
  // Upper-case letters already given to a button in this window.
  QString taken;
  for (QPushButton* b : buttons) {
    const QString caption = b->text();
    for (const QChar c : caption) {
      // Decomposes the character and keeps its first code point in upper case, so "ã" gives "A".
      // Example: "Abrir" takes A, then "Apagar" skips A and takes P.
      const QChar plain = QString(c).normalized(QString::NormalizationForm_D).at(0).toUpper();
      if (!plain.isLetter() || plain.unicode() > 'Z' || taken.contains(plain)) continue;
      taken += plain;
      // Qt::Key_A to Key_Z are consecutive, so the offset picks the letter's key; WindowShortcut
      // makes it fire only while this window is active.
      auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_A + (plain.unicode() - 'A'))), window);
      key->setContext(Qt::WindowShortcut);
      QObject::connect(key, &QShortcut::activated, b, [b] {
        // A hidden or disabled button ignores the key, including buttons disabled while a handler
        // runs.
        if (b->isVisible() && b->isEnabled()) b->click();
      });
      b->setToolTip(QString("Alt+%1").arg(plain));
      break;
    }
  }
}

QDate ToQDate(const Date& d) {
  const DateParts p = SplitDate(d);
  return QDate(p.year, p.month, p.day);
}

}  // namespace

// A control: its state in the console's model, shown by a widget.
class QtControl : public ui::ControlModel {
 public:
  // Build must run before Sync, because Sync does nothing while there is no widget; the widget
  // then starts from the model's state.
  QtControl(const ui::ControlModel& model, QtWindow* window, QWidget* parent)
      : ui::ControlModel(model), window_(window) {
    Build(parent);
    Sync();
  }
  // The signal lambdas capture this, and the Qt parent may keep the widget after this control is
  // gone, so they are disconnected first.
  ~QtControl() override {
    if (widget_) QObject::disconnect(widget_, nullptr, nullptr, nullptr);
  }

  QWidget* widget() const { return widget_; }
  // Disconnects, hides at once and deletes later, in case this runs inside one of the widget's own
  // signals. Once widget_ is null, Sync and ZOrder do nothing.
  void Destroy() {
    if (!widget_) return;
    QObject::disconnect(widget_, nullptr, nullptr, nullptr);
    widget_->hide();
    widget_->deleteLater();
    widget_ = nullptr;
  }
  // Labels and frames never take focus; tab order and first focus skip them.
  bool Focusable() const {
    return ControlKind() != Kind::Label && ControlKind() != Kind::Frame;
  }

  // The model checks and stores the value first; if it raises, the comma expression stops and Sync
  // does not run.
  void Left(int32_t v) override { ControlModel::Left(v), Sync(); }
  void Top(int32_t v) override { ControlModel::Top(v), Sync(); }
  void Width(int32_t v) override { ControlModel::Width(v), Sync(); }
  void Height(int32_t v) override { ControlModel::Height(v), Sync(); }
  using ControlModel::Left;
  using ControlModel::Top;
  using ControlModel::Width;
  using ControlModel::Height;
  void Visible(bool v) override { ControlModel::Visible(v), Sync(); }
  using ControlModel::Visible;
  void Enabled(bool v) override { ControlModel::Enabled(v), Sync(); }
  using ControlModel::Enabled;
  void TabIndex(int16_t v) override {
    ControlModel::TabIndex(v);
    // During Load, state_ is not set yet, so Loaded() is false and the reordering waits for Show.
    if (window_ != nullptr && window_->Loaded()) window_->ApplyTabOrder();
  }
  using ControlModel::TabIndex;
  // Position 0 raises the widget, and any other position lowers it; the model is not changed.
  void ZOrder(int16_t position) override {
    if (!widget_) return;
    if (position == 0) widget_->raise();
    else widget_->lower();
  }
  void Caption(const std::string& v) override { ControlModel::Caption(v), Sync(); }
  using ControlModel::Caption;
  void Text(const std::string& v) override { ControlModel::Text(v), Sync(); }
  using ControlModel::Text;
  void Value(const Variant& v) override { ControlModel::Value(v), Sync(); }
  using ControlModel::Value;
  void Clear() override { ControlModel::Clear(), Sync(); }
  void AddItem(const std::string& item) override { ControlModel::AddItem(item), Sync(); }
  void ListIndex(int16_t i) override { ControlModel::ListIndex(i), Sync(); }
  using ControlModel::ListIndex;
  void Selected(int16_t i, bool v) override { ControlModel::Selected(i, v), Sync(); }
  using ControlModel::Selected;

  // Shows the model's state on the widget.
  void Sync() {
    // Setting widget values emits valueChanged, stateChanged and similar signals, and their
    // handlers go through FromWidget, which returns while syncing_ is set. Done clears the flag
    // even if a step throws.
    if (!widget_ || syncing_) return;
    syncing_ = true;
    struct Done {
      bool& f;
      ~Done() { f = false; }
    } done{syncing_};
    const ControlDef& d = Def();
    // The model's twips are converted to pixels.
    widget_->setGeometry(PixelsX(d.left), PixelsY(d.top), PixelsX(d.width), PixelsY(d.height));
    widget_->setEnabled(d.enabled);
    switch (ControlKind()) {
      case Kind::Label: static_cast<QLabel*>(widget_.data())->setText(QString::fromStdString(d.caption)); break;
      case Kind::Frame: static_cast<QGroupBox*>(widget_.data())->setTitle(QString::fromStdString(d.caption)); break;
      case Kind::Button: static_cast<QPushButton*>(widget_.data())->setText(QString::fromStdString(d.caption)); break;
      case Kind::TextBox: {
        // Text that is not an integer leaves the spin box as it is: "12" sets 12, while "" or "2x"
        // keeps the last value.
        if (auto* n = qobject_cast<QSpinBox*>(widget_.data())) {
          bool number = false;
          const int v = QString::fromStdString(d.text).trimmed().toInt(&number);
          if (number && v != n->value()) n->setValue(v);
          break;
        }
        auto* e = static_cast<QLineEdit*>(widget_.data());
        const QString t = QString::fromStdString(d.text);
        // Skipped when the text already matches, as it does after the user's own edit, so the
        // cursor stays where the user put it.
        if (e->text() != t) e->setText(t);
        break;
      }
      case Kind::CheckBox: {
        auto* c = static_cast<QCheckBox*>(widget_.data());
        c->setText(QString::fromStdString(d.caption));
        const Variant v = ControlModel::Value();
        // kChecked shows checked, 2 shows partly checked, and any other value, including a
        // non-number, shows unchecked.
        const int state = v.IsNumeric() ? v.AsInteger() : 0;
        c->setCheckState(state == kChecked ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
      }
      case Kind::DatePicker: {
        const Variant v = ControlModel::Value();
        // A value that is not a date leaves the picker showing its last date.
        if (v.Type() == VarType::Date) static_cast<QDateEdit*>(widget_.data())->setDate(ToQDate(v.AsDate()));
        break;
      }
      case Kind::ComboBox: {
        auto* c = static_cast<QComboBox*>(widget_.data());
        // The items are rebuilt only when they differ from the model; the index signals this
        // raises are ignored because syncing_ is set.
        SyncItems([c](int i) { return c->itemText(i); }, c->count(), [c] { c->clear(); },
                  [c](const QString& s) { c->addItem(s); });
        c->setCurrentIndex(ControlModel::ListIndex());
        break;
      }
      case Kind::ListBox: {
        auto* l = static_cast<QListWidget*>(widget_.data());
        SyncItems([l](int i) { return l->item(i)->text(); }, l->count(), [l] { l->clear(); },
                  [l](const QString& s) { l->addItem(s); });
        // Selection is copied item by item, and the current row is then moved with NoUpdate so
        // that the selection is left alone.
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(ControlModel::Selected(static_cast<int16_t>(i)));
        if (ControlModel::ListIndex() >= 0)
          l->setCurrentRow(ControlModel::ListIndex(), QItemSelectionModel::NoUpdate);
        break;
      }
    }
    widget_->setVisible(d.visible);
  }

 private:
  // Compares the widget's count and every item text with the model's list. On any difference it
  // clears and refills everything: model [A, B] against widget [A, C] gives a full rebuild.
  template <class ItemText, class ClearF, class AddF>
  void SyncItems(ItemText itemText, int count, ClearF clear, AddF add) {
    const int16_t n = ControlModel::ListCount();
    bool same = count == n;
    for (int i = 0; same && i < n; ++i) same = itemText(i) == QString::fromStdString(ControlModel::List(static_cast<int16_t>(i)));
    if (same) return;
    clear();
    for (int i = 0; i < n; ++i) add(QString::fromStdString(ControlModel::List(static_cast<int16_t>(i))));
  }

  // Writes a user's edit into the model.
  template <class F>
  void FromWidget(F&& f) {
    // The model setters are called with the ControlModel:: qualifier, which skips the overrides
    // above that would Sync straight back into the widget.
    if (syncing_) return;
    syncing_ = true;
    try {
      f();
    } catch (...) {
      // The widget only offers values the model takes.
    }
    // catch (...) takes every exception, so the flag is always cleared here.
    syncing_ = false;
  }

  void Build(QWidget* parent) {
    // Name and index are copied into the lambdas, so clicks report them after the model changes.
    const std::string name = Name();
    const int16_t index = Index();
    QtWindow* window = window_;
    switch (ControlKind()) {
      case Kind::Label: {
        auto* l = new ClickLabel(parent);
        // Label clicks take the same path as button clicks, through Clicked.
        l->onClick = [window, name, index] { window->Clicked(name, index); };
        widget_ = l;
        break;
      }
      case Kind::Frame: widget_ = new QGroupBox(parent); break;
      case Kind::Button: {
        auto* b = new QPushButton(parent);
        // With autoDefault off, a focused button does not become the default; only the design's
        // isDefault button is one.
        b->setAutoDefault(false);
        b->setDefault(Def().isDefault);
        QObject::connect(b, &QPushButton::clicked, b, [window, name, index] { window->Clicked(name, index); });
        widget_ = b;
        break;
      }
      case Kind::TextBox: {
        if (Rule() == ui::InputRule::PositiveWholeNumber) {
          // Only the numbers the console takes (1 to 32767) can be entered,
          // so no press of a button meets "2x", nothing or 99999.
          auto* n = new QSpinBox(parent);
          n->setRange(1, kMaxWholeNumber);
          // Every step or typed value stores the decimal text, e.g. 42 becomes "42".
          QObject::connect(n, &QSpinBox::valueChanged, n, [this](int v) {
            FromWidget([&] { ControlModel::Text(std::to_string(v)); });
          });
          widget_ = n;
          break;
        }
        auto* e = new QLineEdit(parent);
        // textEdited fires only for user edits, not for setText, so values the program sets do not
        // come back.
        QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& t) {
          FromWidget([&] { ControlModel::Text(t.toStdString()); });
        });
        widget_ = e;
        break;
      }
      case Kind::CheckBox: {
        auto* c = new QCheckBox(parent);
        QObject::connect(c, &QCheckBox::stateChanged, c, [this](int s) {
          FromWidget([&] {
            // The reverse of Sync's mapping: partly checked stores 2.
            ControlModel::Value(Variant(int16_t(s == Qt::Checked ? kChecked : s == Qt::PartiallyChecked ? 2 : kUnchecked)));
          });
        });
        widget_ = c;
        break;
      }
      case Kind::DatePicker: {
        auto* e = new DateField(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd-MM-yyyy");
        QObject::connect(e, &QDateEdit::dateChanged, e, [this](const QDate& d) {
          FromWidget([&] { ControlModel::Value(Variant(MakeDate(d.year(), d.month(), d.day()))); });
        });
        widget_ = e;
        break;
      }
      case Kind::ComboBox: {
        auto* c = new QComboBox(parent);
        QObject::connect(c, &QComboBox::currentIndexChanged, c, [this](int i) {
          FromWidget([&] { ControlModel::ListIndex(static_cast<int16_t>(i)); });
        });
        widget_ = c;
        break;
      }
      case Kind::ListBox: {
        auto* l = new QListWidget(parent);
        // MultiSelection: each click toggles one item.
        l->setSelectionMode(QAbstractItemView::MultiSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, l] {
          FromWidget([&] {
            // The whole selection is copied into the model on every change.
            for (int i = 0; i < l->count(); ++i) ControlModel::Selected(static_cast<int16_t>(i), l->item(i)->isSelected());
          });
        });
        QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int row) {
          // The row is -1 when there is no current item.
          FromWidget([&] { ControlModel::ListIndex(static_cast<int16_t>(row)); });
        });
        widget_ = l;
        break;
      }
    }
    // An array element is named like "Name(3)"; a single control is just "Name".
    widget_->setObjectName(QString::fromStdString(index >= 0 ? name + "(" + std::to_string(index) + ")" : name));
  }

  QtWindow* window_;
  // QPointer turns null if Qt deletes the widget with its parent, so the widget_ checks see that.
  QPointer<QWidget> widget_;
  bool syncing_ = false;
};

namespace {

// Elements are keyed by index in an ordered map. Element 0 is put in by the constructor, and
// Unload refuses to remove it, so the map is never empty.
class QtControlArray : public ControlArray {
 public:
  QtControlArray(QtControlPtr element0, QtWindow* window) : window_(window) {
    name_ = element0->Name();
    elements_[0] = std::move(element0);
  }
  ~QtControlArray() override = default;

  std::string Name() override { return name_; }
  ControlPtr Item(int16_t index) override { return Element(index); }
  QtControlPtr Element(int16_t index) {
    auto it = elements_.find(index);
    if (it == elements_.end()) Raise(err::kControlArrayElementMissing, kSource);
    return it->second;
  }
  bool Exists(int16_t index) override { return elements_.count(index) > 0; }
  // A new element is a clone of element 0's model with the new index, placed under element 0's
  // parent widget. A negative or already loaded index raises.
  ControlPtr Load(int16_t index) override {
    if (index < 0) Raise(err::kControlArrayElementMissing, kSource);
    if (Exists(index)) Raise(err::kObjectAlreadyLoaded, kSource);
    QtControlPtr first = Element(0);
    auto model = first->CloneAs(index);
    QWidget* parent = first->widget() != nullptr ? first->widget()->parentWidget() : nullptr;
    auto created = std::make_shared<QtControl>(*model, window_, parent);
    elements_[index] = created;
    return created;
  }
  void Unload(int16_t index) override {
    // Element 0 stays: unloading it raises.
    if (index == 0) Raise(362, kSource);
    QtControlPtr element = Element(index);
    element->Destroy();
    elements_.erase(index);
  }
  // Smallest and largest loaded index: with elements 0, 2 and 5, LBound is 0, UBound is 5 and
  // Count is 3.
  int16_t LBound() override { return elements_.begin()->first; }
  int16_t UBound() override { return elements_.rbegin()->first; }
  int16_t Count() override { return static_cast<int16_t>(elements_.size()); }
  const std::map<int16_t, QtControlPtr>& Elements() const { return elements_; }

 private:
  QtWindow* window_;
  std::string name_;
  std::map<int16_t, QtControlPtr> elements_;
};

}  // namespace

// Everything that lives only between Load and Unload; Loaded() reports whether it exists.
struct QtWindow::State {
  QPointer<WindowWidget> widget;
  // Regional settings for the controls' models and for CStr conversions.
  Regional regional = Regional::FromUserLocale();
  std::string caption;
  int32_t width = 0, height = 0;
  int16_t borderStyle = 2;
  ObjectPtr icon;
  std::map<std::string, QtControlPtr> controls;                  // upper-cased name
  std::map<std::string, std::shared_ptr<QtControlArray>> arrays;  // upper-cased name
  std::vector<std::pair<std::string, Variant>> properties;
  // Placement and centring happen only on the first Show after each Load.
  bool shownOnce = false;

  // Single controls first, then array elements, each in name or index order.
  std::vector<QtControlPtr> All() const {
    std::vector<QtControlPtr> all;
    for (const auto& [n, c] : controls) all.push_back(c);
    for (const auto& [n, a] : arrays)
      for (const auto& [i, c] : a->Elements()) all.push_back(c);
    return all;
  }
};

QtWindow::QtWindow(WindowDesign design, WindowLook look) : design_(std::move(design)), look_(std::move(look)) {
  EnsureQtWidgets();
}

// Ends any modal loop and detaches the widget as Unload does, but without calling the placement
// hook.
QtWindow::~QtWindow() {
  QuitModal();
  if (state_ && state_->widget) {
    state_->widget->owner_ = nullptr;
    state_->widget->closing_ = true;
    state_->widget->hide();
    state_->widget->deleteLater();
  }
}

// Keyed by the upper-cased name, so lookups ignore case; a later handler replaces the earlier one.
void QtWindow::OnClick(const std::string& control, Handler handler) { clicks_[text::UCase(control)] = std::move(handler); }
void QtWindow::OnClose(CloseHandler handler) { onClose_ = std::move(handler); }

QWidget* QtWindow::Widget() { return Load().widget; }

// Builds on the first call only; later calls return the same state until Unload.
QtWindow::State& QtWindow::Load() {
  if (state_) return *state_;
  auto s = std::make_unique<State>();
  s->caption = design_.caption;
  s->width = design_.width;
  s->height = design_.height;
  s->borderStyle = design_.borderStyle;
  s->properties = design_.properties;

  auto* w = new WindowWidget(this);
  // A window kept off the taskbar is a Tool window. A dialog keeps only its title and close
  // button, so it cannot be minimised or maximised.
  Qt::WindowFlags flags = look_.showInTaskbar ? (look_.dialog ? Qt::Dialog : Qt::Window) : Qt::Tool;
  if (look_.dialog) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  w->setWindowFlags(flags);
  w->setWindowTitle(QString::fromStdString(s->caption));
  w->setObjectName(QString::fromStdString(design_.name));
  // Any icon name gives the application's own icon.
  if (!look_.icon.empty()) w->setWindowIcon(QApplication::windowIcon());
  const QSize size(PixelsX(s->width), PixelsY(s->height));
  if (look_.dialog) w->setFixedSize(size);
  else w->resize(size);
  s->widget = w;

  // Containers before what they hold.
  std::map<std::string, QWidget*> containers;
  // Each pass builds the controls whose frame already exists and defers the rest. Example: if
  // frame F sits in frame G and is listed before G, pass one builds G, pass two builds F, and F's
  // controls come in pass two or three.
  std::vector<const ControlDef*> pending;
  for (const ControlDef& c : design_.controls) pending.push_back(&c);
  while (!pending.empty()) {
    std::vector<const ControlDef*> later;
    for (const ControlDef* c : pending) {
      QWidget* parent = w;
      if (!c->container.empty()) {
        auto it = containers.find(text::UCase(c->container));
        if (it == containers.end()) {
          later.push_back(c);
          continue;
        }
        parent = it->second;
      }
      auto control = std::make_shared<QtControl>(ui::ControlModel(*c, -1, s->regional), this, parent);
      if (c->kind == Kind::Frame) containers[text::UCase(c->name)] = control->widget();
      s->controls[text::UCase(c->name)] = control;
    }
    // A pass that places nothing means a named frame is never built, such as a missing name or two
    // frames inside each other.
    if (later.size() == pending.size()) Raise(err::kInvalidCall, "Moldura inexistente: " + later[0]->container, kSource);
    pending = std::move(later);
  }
  // An array's frame must be one of the single frames built above; arrays are never containers
  // themselves.
  for (const ControlDef& c : design_.arrays) {
    QWidget* parent = w;
    if (!c.container.empty()) {
      auto it = containers.find(text::UCase(c.container));
      if (it == containers.end()) Raise(err::kInvalidCall, "Moldura inexistente: " + c.container, kSource);
      parent = it->second;
    }
    auto element0 = std::make_shared<QtControl>(ui::ControlModel(c, 0, s->regional), this, parent);
    s->arrays[text::UCase(c.name)] = std::make_shared<QtControlArray>(element0, this);
  }
  // Shortcuts go in tab order, so a lower TabIndex picks its letter first; ties keep name order.
  // Array buttons get none.
  std::vector<QtControlPtr> buttons;
  for (const auto& [n, c] : s->controls)
    if (c->ControlKind() == Kind::Button && c->widget() != nullptr) buttons.push_back(c);
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const QtControlPtr& a, const QtControlPtr& b) { return a->TabIndex() < b->TabIndex(); });
  std::vector<QPushButton*> pushButtons;
  for (const QtControlPtr& b : buttons) pushButtons.push_back(static_cast<QPushButton*>(b->widget()));
  GiveMnemonics(w, pushButtons);
  // state_ is set last, so Loaded() stays false while building, and a Raise above leaves the
  // window unloaded.
  state_ = std::move(s);
  return *state_;
}

// --- Dispatch ----------------------------------------------------------------

Variant QtWindow::Get(const Member& member, std::span<const Variant>) {
  // Members given by id are always refused. Names are tried in this order: Caption, Name, the
  // shared window members, then the design's extra properties, ignoring case.
  if (!member.IsId()) {
    if (text::EqualsIgnoreCase(member.Name(), "Caption")) return Variant(Caption());
    if (text::EqualsIgnoreCase(member.Name(), "Name")) return Variant(Name());
    Variant v;
    if (GetWindowMember(*this, Load().widget, member.Name(), v)) return v;
    for (const auto& [name, value] : Load().properties)
      if (text::EqualsIgnoreCase(name, member.Name())) return value;
  }
  NoMember(member.Text());
}

void QtWindow::Put(const Member& member, const Variant& value, std::span<const Variant>) {
  if (!member.IsId()) {
    if (text::EqualsIgnoreCase(member.Name(), "Caption")) {
      Caption(CStr(value, Load().regional));
      return;
    }
    // Extra properties can only be changed under names the design already has; a new name is
    // refused.
    if (PutWindowMember(*this, Load().widget, member.Name(), value)) return;
    for (auto& [name, stored] : Load().properties) {
      if (text::EqualsIgnoreCase(name, member.Name())) {
        stored = value;
        return;
      }
    }
  }
  NoMember(member.Text());
}

Variant QtWindow::Call(const Member& member, std::span<Variant> args) {
  if (!member.IsId() && CallWindowMember(*this, member.Name(), args)) return {};
  NoMember(member.Text());
}

// --- Form ------------------------------------------------------------------------

std::string QtWindow::Caption() { return Load().caption; }
void QtWindow::Caption(const std::string& value) {
  State& s = Load();
  s.caption = value;
  s.widget->setWindowTitle(QString::fromStdString(value));
}
// Position is read from the widget in pixels and converted; Width and Height come from stored
// twips, so a value set reads back exactly, without pixel rounding.
int32_t QtWindow::Left() { return TwipsX(Load().widget->x()); }
// Load() has just run, so state_ is set.
void QtWindow::Left(int32_t value) { Load().widget->move(PixelsX(value), state_->widget->y()); }
int32_t QtWindow::Top() { return TwipsY(Load().widget->y()); }
void QtWindow::Top(int32_t value) { Load().widget->move(state_->widget->x(), PixelsY(value)); }
int32_t QtWindow::Width() { return Load().width; }
// Zero is allowed; a dialog's size is fixed again at the new value.
void QtWindow::Width(int32_t value) {
  if (value < 0) Raise(err::kInvalidPropertyValue, kSource);
  State& s = Load();
  s.width = value;
  const QSize size(PixelsX(s.width), PixelsY(s.height));
  if (look_.dialog) s.widget->setFixedSize(size);
  else s.widget->resize(size);
}
int32_t QtWindow::Height() { return Load().height; }
void QtWindow::Height(int32_t value) {
  if (value < 0) Raise(err::kInvalidPropertyValue, kSource);
  State& s = Load();
  s.height = value;
  const QSize size(PixelsX(s.width), PixelsY(s.height));
  if (look_.dialog) s.widget->setFixedSize(size);
  else s.widget->resize(size);
}
// Does not load the window: an unloaded window is simply not visible.
bool QtWindow::Visible() { return state_ && state_->widget && state_->widget->isVisible(); }
int16_t QtWindow::BorderStyle() { return Load().borderStyle; }
void QtWindow::BorderStyle(int16_t value) {
  // Accepts 0 to 5 and only stores the value; the frame is set from WindowLook.
  if (value < 0 || value > 5) Raise(err::kInvalidPropertyValue, kSource);
  Load().borderStyle = value;
}
ObjectPtr QtWindow::Icon() { return Load().icon; }
void QtWindow::Icon(const ObjectPtr& value) { Load().icon = value; }

void QtWindow::ApplyTabOrder() {
  if (!state_) return;
  std::vector<QtControlPtr> all = state_->All();
  std::erase_if(all, [](const QtControlPtr& c) { return !c->Focusable() || c->widget() == nullptr; });
  std::stable_sort(all.begin(), all.end(), [](const QtControlPtr& a, const QtControlPtr& b) {
    return a->TabIndex() < b->TabIndex();
  });
  // Chains each pair in sorted order; equal TabIndex values keep their order from All.
  for (size_t i = 1; i < all.size(); ++i) QWidget::setTabOrder(all[i - 1]->widget(), all[i]->widget());
}

void QtWindow::Show(int32_t modal, const FormPtr&) {
  // The self reference keeps the window alive through the nested loop below.
  auto self = shared_from_this();  // the window's own code may drop the caller's reference
  State& s = Load();
  ApplyTabOrder();
  WindowWidget* w = s.widget;
  if (!s.shownOnce) {
    s.shownOnce = true;
    // When a placement hook is set, it takes the place of centring.
    if (placement_) {
      try {
        placement_(*this, true);
      } catch (...) {
        // A place that cannot be restored leaves the window where it is.
      }
    }
    if (look_.centerScreen && !placement_) {
      const QScreen* screen = QGuiApplication::primaryScreen();
      if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
      }
    }
  }
  // Qt applies a modality change only when the window is next shown, so it is set only while the
  // window is hidden.
  if (modal == kModal && !w->isVisible()) w->setWindowModality(Qt::ApplicationModal);
  w->show();
  w->raise();
  w->activateWindow();
  // Focus goes to the first control in tab order that can take it.
  std::vector<QtControlPtr> all = s.All();
  std::stable_sort(all.begin(), all.end(), [](const QtControlPtr& a, const QtControlPtr& b) {
    return a->TabIndex() < b->TabIndex();
  });
  for (const QtControlPtr& c : all) {
    if (c->Focusable() && c->widget() != nullptr && c->widget()->isVisibleTo(w) && c->widget()->isEnabled()) {
      c->widget()->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  if (modal != kModal) return;
  // The nested loop ends on Hide, Unload or a hide of the widget. QuitModal ends every loop in
  // loops_, so all nested modal Shows of this window return.
  QEventLoop loop;
  loops_.push_back(&loop);
  loop.exec(QEventLoop::DialogExec);
  std::erase(loops_, &loop);
  // Modality is cleared once the window is hidden, so a later modeless Show is not modal.
  if (state_ && state_->widget && !state_->widget->isVisible()) state_->widget->setWindowModality(Qt::NonModal);
}

void QtWindow::QuitModal() {
  for (QEventLoop* loop : loops_) loop->quit();
}

void QtWindow::WidgetHidden() { QuitModal(); }

// A dialog's size is fixed, so it is ignored; other windows keep the user's size in twips.
void QtWindow::WidgetResized(int width, int height) {
  if (!state_ || look_.dialog) return;
  state_->width = TwipsX(width);
  state_->height = TwipsY(height);
}

void QtWindow::Hide() {
  if (state_ && state_->widget) state_->widget->hide();
  QuitModal();
}

// State is moved out before the widget goes, so Loaded() is false at once. Handlers stay
// registered, and the next access rebuilds from the design, with its properties back to the
// design's values.
void QtWindow::Unload() {
  QuitModal();
  if (!state_) return;
  if (placement_ && state_->shownOnce) {
    try {
      placement_(*this, false);
    } catch (...) {
      // Not remembering the place must not keep the window open.
    }
  }
  std::unique_ptr<State> gone = std::move(state_);
  if (gone->widget) {
    gone->widget->owner_ = nullptr;
    gone->widget->closing_ = true;
    gone->widget->hide();
    gone->widget->deleteLater();
  }
}

void QtWindow::Refresh() {
  if (state_ && state_->widget) state_->widget->update();
}

// winId makes Qt create a native window if there is none yet.
int64_t QtWindow::hWnd() { return static_cast<int64_t>(Load().widget->winId()); }

ControlPtr QtWindow::GetControl(const std::string& name) {
  State& s = Load();
  auto it = s.controls.find(text::UCase(name));
  if (it == s.controls.end()) NoMember(name);
  return it->second;
}

ControlArrayPtr QtWindow::GetControlArray(const std::string& name) {
  State& s = Load();
  auto it = s.arrays.find(text::UCase(name));
  if (it == s.arrays.end()) NoMember(name);
  return it->second;
}

// Handlers are looked up by upper-cased name, so labels and buttons without one do nothing.
void QtWindow::Clicked(const std::string& control, int16_t index) {
  auto it = clicks_.find(text::UCase(control));
  if (it == clicks_.end() || !it->second) return;
  // Pressed again while its work runs: started inside that work, the new
  // one would wait for the first, which waits for it.
  if (working_) return;
  auto self = shared_from_this();
  Handler handler = it->second;  // a handler may replace itself
  // The buttons look as they behave meanwhile; the model keeps its state.
  std::vector<QPointer<QWidget>> disabled;
  // Every enabled button is disabled and recorded, including array elements.
  if (state_) {
    for (const QtControlPtr& c : state_->All()) {
      QWidget* w = c->widget();
      if (c->ControlKind() == Kind::Button && w != nullptr && w->isEnabled()) {
        w->setEnabled(false);
        disabled.emplace_back(w);
      }
    }
  }
  working_ = true;
  struct Done {
    QtWindow& window;
    std::vector<QPointer<QWidget>>& disabled;
    // Each recorded button takes the model's Enabled again, so a change the handler made meanwhile
    // wins. After an unload, nothing is restored.
    ~Done() {
      window.working_ = false;
      if (!window.state_) return;
      for (const QtControlPtr& c : window.state_->All())
        for (const QPointer<QWidget>& w : disabled)
          if (w != nullptr && c->widget() == w) w->setEnabled(c->Enabled());
    }
  } done{*this, disabled};
  try {
    handler(*this, index);
  } catch (...) {
    // The error is reported with the window's widget as parent, or none once it is unloaded.
    ReportHandlerError(state_ ? state_->widget.data() : nullptr);
  }
}

void QtWindow::ClosedByUser() {
  auto self = shared_from_this();
  bool keep = false;
  try {
    // No handler, or a handler that throws, leaves keep false, so the window unloads.
    keep = onClose_ ? onClose_(*this) : false;
  } catch (...) {
    ReportHandlerError(state_ ? state_->widget.data() : nullptr);
  }
  if (keep) Hide();
  else Unload();
}

void QtWindow::KeyPressed(int key) {
  if (!state_ || working_) return;  // Enter and Esc press buttons, which wait
  std::vector<QtControlPtr> all = state_->All();
  auto usable = [](const QtControlPtr& c) {
    return c->ControlKind() == Kind::Button && c->widget() != nullptr && c->widget()->isVisible() &&
           c->widget()->isEnabled();
  };
  // Esc presses the first usable cancel button in All order; without one it acts as the close box.
  if (key == Qt::Key_Escape) {
    for (const QtControlPtr& c : all)
      if (usable(c) && c->Def().isCancel) return Clicked(c->Name(), c->Index());
    return ClosedByUser();
  }
  // Enter presses the button that has the focus, else the default one.
  QWidget* focus = QApplication::focusWidget();
  for (const QtControlPtr& c : all)
    if (usable(c) && c->widget() == focus) return Clicked(c->Name(), c->Index());
  // Nothing happens when neither the focused button nor a default button can be pressed.
  for (const QtControlPtr& c : all)
    if (usable(c) && c->Def().isDefault) return Clicked(c->Name(), c->Index());
}

void QtForms::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtForms::WaitForEvents() {
  // Woken by the user's input, or by this timer at the latest, so a caller
  // that checks something else between waits still sees it.
  QTimer wake;
  // A pending timer makes the wait return within 250 ms even if no input arrives.
  wake.setSingleShot(true);
  wake.start(250);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace tarvonel::qt
