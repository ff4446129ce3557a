/*
 * Shows a modal message box built from a classic style value. ButtonsOf and IconOf read the
 * style's bit fields for the button set and the icon. Show adds the buttons with their answer
 * codes, picks the default and escape buttons, runs the box, and maps the button pressed back to
 * its answer. The onShow hook, when set, runs once the box's event loop has started, so a test can
 * act on the box while it is on screen.
 */
#include "backends/qt/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "backends/qt/application.h"
#include "core/text.h"

namespace tarvonel::qt {

namespace {

// The low three bits choose the button set: values 1 to 5 as below, and any other value gives OK
// alone.
constexpr int32_t kButtonsMask = 7;
// Bits 4 to 6 hold the icon value, matched against the msgbox icon constants; an unmatched value
// shows no icon.
constexpr int32_t kIconMask = 0x70;
// Bits 8 and 9 give the default button's index: 0x100 picks the second button, 0x200 the third.
constexpr int32_t kDefaultMask = 0x300;

// One button: its caption (& marks the mnemonic letter), the answer Show returns when it is
// pressed, and its Qt role.
struct Button {
  const char* text;
  int32_t answer;
  QMessageBox::ButtonRole role;
};

// The buttons of each classic button set, left to right.
std::vector<Button> ButtonsOf(int32_t style) {
  // Abort/Retry/Ignore answer the literal codes 3, 4 and 5, and the Retry/Cancel set reuses 4 for
  // Retry.
  switch (style & kButtonsMask) {
    case 1: return {{"OK", msgbox::kOk, QMessageBox::AcceptRole}, {"Cancelar", msgbox::kCancel, QMessageBox::RejectRole}};
    case 2:
      return {{"&Anular", 3, QMessageBox::RejectRole}, {"&Repetir", 4, QMessageBox::AcceptRole},
              {"&Ignorar", 5, QMessageBox::AcceptRole}};
    case 3:
      return {{"&Sim", msgbox::kYes, QMessageBox::YesRole}, {"&Não", msgbox::kNo, QMessageBox::NoRole},
              {"Cancelar", msgbox::kCancel, QMessageBox::RejectRole}};
    case 4: return {{"&Sim", msgbox::kYes, QMessageBox::YesRole}, {"&Não", msgbox::kNo, QMessageBox::NoRole}};
    case 5: return {{"&Repetir", 4, QMessageBox::AcceptRole}, {"Cancelar", msgbox::kCancel, QMessageBox::RejectRole}};
    default: return {{"OK", msgbox::kOk, QMessageBox::AcceptRole}};
  }
}

QMessageBox::Icon IconOf(int32_t style) {
  switch (style & kIconMask) {
    case msgbox::kCritical: return QMessageBox::Critical;
    case msgbox::kQuestion: return QMessageBox::Question;
    case msgbox::kExclamation: return QMessageBox::Warning;
    case msgbox::kInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int32_t QtMessageBoxes::Show(const std::string& text, int32_t style, const std::string& title) {
  EnsureQtWidgets();
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(EffectiveTitle(title)));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text::Replace(text, "\r\n", "\n")));
  box.setIcon(IconOf(style));
  const std::vector<Button> buttons = ButtonsOf(style);
  std::vector<std::pair<QPushButton*, int32_t>> made;
  for (const Button& b : buttons) made.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.answer);
  // The default button: first, second or third by the style's default flag.
  const size_t wanted = static_cast<size_t>((style & kDefaultMask) >> 8);
  box.setDefaultButton(made[wanted < made.size() ? wanted : 0].first);
  // Esc answers Cancel where there is one, OK where it is the only button;
  // a Yes/No box has no way out but its two buttons.
  QPushButton* escape = nullptr;
  for (const auto& [button, answer] : made)
    if (answer == msgbox::kCancel) escape = button;
  // The loop keeps the last Cancel it finds, and a lone OK or Yes stands in for Esc only when the
  // set has a single button.
  if (escape == nullptr && made.size() == 1) escape = made[0].first;
  if (escape != nullptr) box.setEscapeButton(escape);
  else box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
  // Yes/No and Abort/Retry/Ignore boxes lose the title bar's close button, because neither set has
  // a Cancel to answer a close.
  if ((style & kButtonsMask) == msgbox::kYesNo || (style & kButtonsMask) == 2)
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowCloseButtonHint);
  // A zero-delay timer fires only after exec has started its event loop, so the hook sees the box
  // already shown. The timer's context is the box, so it is dropped if the box goes first.
  if (onShow) QTimer::singleShot(0, &box, [this, &box] { onShow(box); });
  box.exec();
  // A button that was clicked gives its own answer.
  for (const auto& [button, answer] : made)
    if (box.clickedButton() == button) return answer;
  // Closed some other way: the escape answer, else the default button's.
  for (const auto& [button, answer] : made)
    if (button == escape) return answer;
  // This uses the same index rule as the default button above.
  return made[wanted < made.size() ? wanted : 0].second;
}

}  // namespace tarvonel::qt
