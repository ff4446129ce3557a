// The keyboard in every window: Alt and a letter press a button whose
// caption stays as it is, Tab leaves a date field at once, Enter presses the
// default button from any field.
#include <QDateEdit>
#include <QPushButton>
#include <QWindow>

#include "backends/qt/qt_ui.h"
#include "qt_fixture.h"

namespace tarvonel::qt {
namespace {

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Through the window system, as a user's key comes, so shortcuts see it.
  QTest::keyClick(w->window()->windowHandle(), key, modifiers);
}

TEST(QtKeyboard, AltAndALetterOfItsCaptionPressesEachDestinationButton) {
  const struct {
    Qt::Key letter;
    const char* button;
    int16_t destino;
  } cases[] = {{Qt::Key_E, "Ecrã", 1},   {Qt::Key_I, "Impressora", 2}, {Qt::Key_P, "PDF", 3},
               {Qt::Key_M, "E-mail", 4}, {Qt::Key_X, "Excel", 5},      {Qt::Key_C, "Cancelar", 0}};
  for (const auto& c : cases) {
    auto window = MakeDestinationWindow();
    window->GetControl("FrameDestino")->Visible(true);  // as the job shows it
    window->Show(kModeless);
    QWidget* w = window->Widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Key(w, c.letter, Qt::AltModifier);
    EXPECT_EQ(window->Get("Destino").AsInteger(), c.destino) << c.button;
    // The caption as it was: no "&", nothing underlined.
    bool found = false;
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      EXPECT_FALSE(b->text().contains('&')) << b->text().toStdString();
      found = found || b->text() == QString::fromUtf8(c.button);
    }
    EXPECT_TRUE(found) << c.button;
    window->Unload();
  }
}

TEST(QtKeyboard, OneTabPerDateFieldAndEnterPressesTheDefaultButton) {
  ui::WindowDesign d;
  d.name = "frmDatas";
  d.width = 6000;
  d.height = 2000;
  ui::ControlDef from, to, ok;
  from.kind = to.kind = ui::Kind::DatePicker;
  from.name = "Inicio", to.name = "Fim";
  from.left = 120, to.left = 2000, from.top = to.top = 120, from.width = to.width = 1500, from.height = to.height = 300;
  from.tabIndex = 0, to.tabIndex = 1;
  ok.kind = ui::Kind::Button;
  ok.name = "OK", ok.caption = "OK", ok.isDefault = true, ok.tabIndex = 2;
  ok.left = 120, ok.top = 900, ok.width = 1200, ok.height = 400;
  d.controls = {from, to, ok};
  auto window = std::make_shared<QtWindow>(d);
  int pressed = 0;
  window->OnClick("OK", [&pressed](QtWindow&, int16_t) { ++pressed; });
  window->Show(kModeless);
  QWidget* w = window->Widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  auto* inicio = w->findChild<QDateEdit*>("Inicio");
  auto* fim = w->findChild<QDateEdit*>("Fim");
  inicio->setFocus();
  Key(inicio, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), fim) << "one Tab leaves the date field, day, month and year alike";
  Key(fim, Qt::Key_Return);
  EXPECT_EQ(pressed, 1);
  window->Unload();
}

TEST(QtKeyboard, EnterInThePromptWindowShowsTheReport) {
  int shown = 0;
  ui::ButtonHandlers buttons;
  buttons["botao_ecran"] = [&shown](Form&) { ++shown; };
  buttons["Botao_pdf"] = [](Form&) {};
  auto window = MakePromptWindow(std::move(buttons));
  // A date row, as the builder makes one, with the cursor in it.
  ControlPtr row = window->GetControlArray("dtCampo")->Load(1);
  row->Visible(true);
  window->Show(kModeless);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Widget()));
  auto* field = window->Widget()->findChild<QDateEdit*>("dtCampo(1)");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  Key(field, Qt::Key_Return);
  EXPECT_EQ(shown, 1);
  window->Unload();
}

}  // namespace
}  // namespace tarvonel::qt
