// Message boxes for every style value the system uses, and the other
// classic button sets: buttons with Portuguese texts, icon, default button.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "backends/qt/message_boxes.h"
#include "qt_fixture.h"

namespace tarvonel::qt {
namespace {

// For each style, onShow records the box's buttons, icon, title and text, then presses Enter. The
// answer Show returns is therefore the answer of the default button.
TEST(QtMessageBoxes, EachStyleGivesItsButtonsIconAndDefault) {
  struct Case {
    int32_t style;
    // Both lists are sorted before they are compared, so only the set of buttons is checked, not
    // their order.
    QStringList buttons;  // left to right as shown
    QMessageBox::Icon icon;
    // As the cases show, adding 256 moves the default to the second button and adding 512 moves it
    // to the third. For example, kOkCancel + 256 answers kCancel on Enter.
    int32_t enterAnswer;  // the default button's answer
  } cases[] = {
      {0, {"OK"}, QMessageBox::NoIcon, msgbox::kOk},                           // the engine's errors
      {msgbox::kExclamation, {"OK"}, QMessageBox::Warning, msgbox::kOk},        // the plug-in's errors
      {msgbox::kCritical, {"OK"}, QMessageBox::Critical, msgbox::kOk},          // logon and parameters
      {msgbox::kInformation, {"OK"}, QMessageBox::Information, msgbox::kOk},
      {msgbox::kOkCancel, {"OK", "Cancelar"}, QMessageBox::NoIcon, msgbox::kOk},
      {msgbox::kOkCancel + 256, {"OK", "Cancelar"}, QMessageBox::NoIcon, msgbox::kCancel},
      {msgbox::kYesNo + msgbox::kQuestion, {"&Sim", "&Não"}, QMessageBox::Question, msgbox::kYes},
      {msgbox::kYesNo + 256, {"&Sim", "&Não"}, QMessageBox::NoIcon, msgbox::kNo},
      {3 + 512, {"&Sim", "&Não", "Cancelar"}, QMessageBox::NoIcon, msgbox::kCancel},
      {2, {"&Anular", "&Repetir", "&Ignorar"}, QMessageBox::NoIcon, 3},
      {5, {"&Repetir", "Cancelar"}, QMessageBox::NoIcon, 4},
  };
  for (const Case& c : cases) {
    QtMessageBoxes boxes;
    QStringList shown;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    boxes.onShow = [&](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons()) shown << b->text();
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      QTest::keyClick(&box, Qt::Key_Return);
    };
    // The "\r\n" in the message must reach the box as a single "\n". An empty title must give
    // "Tarvonel".
    const int32_t answer = boxes.Show("Erro 53\r\n(Ficheiro não encontrado)", c.style, "");
    shown.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(shown, expected) << c.style;
    EXPECT_EQ(icon, c.icon) << c.style;
    EXPECT_EQ(answer, c.enterAnswer) << c.style;
    EXPECT_EQ(title, "Tarvonel") << c.style;  // no title of its own
    EXPECT_EQ(text, "Erro 53\n(Ficheiro não encontrado)") << c.style;
  }
}

// Esc gives Cancel when the box has a Cancel button. When the only button is OK, Esc gives OK.
TEST(QtMessageBoxes, EscAnswersCancelOrTheOnlyButton) {
  struct Case {
    int32_t style, answer;
  } cases[] = {{0, msgbox::kOk}, {msgbox::kOkCancel, msgbox::kCancel}, {3, msgbox::kCancel}};
  for (const Case& c : cases) {
    QtMessageBoxes boxes;
    boxes.onShow = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
    EXPECT_EQ(boxes.Show("texto", c.style, "Título"), c.answer) << c.style;
  }
}

}  // namespace
}  // namespace tarvonel::qt
