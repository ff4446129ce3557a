// Qt windows as the settings class reaches them by name: their place is
// remembered and put back, inside the real screen.
#include <QPushButton>
#include <QSpinBox>

#include "backends/profile/file_profile_strings.h"
#include "backends/qt/qt_ui.h"
#include "core/regional.h"
#include "qt_fixture.h"
#include "settings/ini_file.h"
#include "support/temp_folder.h"

namespace tarvonel::qt {
namespace {

TEST(QtWindowPlace, RememberedAndPutBackThroughTheSettingsClass) {
  tarvonel::testing::TempFolder folder;
  profile::FileProfileStrings profile;
  QtScreenMetrics screen;
  Regional regional = Regional::Portuguese();
  Platform platform;
  platform.profile = &profile;
  platform.screen = &screen;
  platform.regional = &regional;

  auto window = MakeDestinationWindow();
  window->Show(kModeless);
  std::vector<Variant> there{Variant(1500), Variant(1200), Variant(5400), Variant(2700)};
  window->Call(Member("Move"), there);
  EXPECT_EQ(window->Get(Member("Left")).AsLong(), 1500);
  EXPECT_EQ(window->Widget()->size(), QSize(360, 180));
  EXPECT_EQ(window->Get(Member("WindowState")).AsInteger(), 0);

  cInifile ini(platform);
  ini.Path(folder / "janelas.ini");
  ini.Section("frmDestino");
  const Variant frm(std::static_pointer_cast<Object>(window));
  ini.SaveFormPosition(frm);
  EXPECT_EQ(tarvonel::testing::TempFolder::Read(folder / "janelas.ini"),
            "[frmDestino]\r\nMaximised=0\r\nLeft=1500\r\nTop=1200\r\nWidth=5400\r\nHeight=2700\r\n");

  std::vector<Variant> back{Variant(0), Variant(0), Variant(4800), Variant(2400)};
  window->Call(Member("Move"), back);
  ini.LoadFormPosition(frm, Variant(4800), Variant(2000));
  EXPECT_EQ(window->Left(), 1500);
  EXPECT_EQ(window->Top(), 1200);
  EXPECT_EQ(window->Width(), 5400);
  EXPECT_EQ(window->Height(), 2700);
  window->Unload();
}


// A press that reaches the window while its own work runs (the events a
// preview's layout processes) starts nothing inside that work.
TEST(QtWindowWork, APressWhileItsWindowWorksIsIgnoredAndItsButtonsWait) {
  int runs = 0, depth = 0, deepest = 0;
  bool disabledMeanwhile = false;
  ui::ButtonHandlers buttons;
  buttons["botao_ecran"] = [&](Form& form) {
    auto& w = static_cast<QtWindow&>(form);
    ++runs;
    deepest = std::max(deepest, ++depth);
    auto* ecran = w.Widget()->findChild<QPushButton*>("botao_ecran");
    auto* pdf = w.Widget()->findChild<QPushButton*>("Botao_pdf");
    disabledMeanwhile = !ecran->isEnabled() && !pdf->isEnabled();
    QTest::mouseClick(ecran, Qt::LeftButton);  // the user presses again
    w.Clicked("botao_ecran", -1);              // a key press that gets through
    w.KeyPressed(Qt::Key_Escape);              // Sair is the cancel button
    QCoreApplication::processEvents();
    --depth;
  };
  buttons["Botao_pdf"] = [&](Form&) { ++runs; };
  auto window = MakePromptWindow(std::move(buttons));
  window->Show(kModeless);
  auto* ecran = window->Widget()->findChild<QPushButton*>("botao_ecran");
  QTest::mouseClick(ecran, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(window->Loaded());
  // Afterwards each button is as its model says: pressable again, or still
  // disabled when it has no work (Configurar here).
  EXPECT_TRUE(ecran->isEnabled());
  EXPECT_FALSE(window->Widget()->findChild<QPushButton*>("botao_conf")->isEnabled());
  QTest::mouseClick(ecran, Qt::LeftButton);
  EXPECT_EQ(runs, 2);
  window->Unload();
}

// Copies take only what the console takes: whole numbers from 1 to 32767.
// Whatever else is typed never reaches the window's value.
TEST(QtDestinationWindow, CopiesAreASpinBoxOfTheConsolesRange) {
  auto window = MakeDestinationWindow();
  window->Show(kModeless);
  ControlPtr vias = window->GetControl("NumeroVias");
  auto* box = window->Widget()->findChild<QSpinBox*>("NumeroVias");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->minimum(), 1);
  EXPECT_EQ(box->maximum(), 32767);
  vias->Text("3");  // the job writes its copies in
  EXPECT_EQ(box->value(), 3);
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"2x", "2"}, {"99999", "9999"}, {"0", "3"}, {"-4", "4"}, {"12", "12"}};
  for (const auto& c : cases) {
    box->setValue(3);
    box->selectAll();
    QTest::keyClicks(box, c.typed);
    box->interpretText();  // as leaving the field or pressing a button does
    EXPECT_EQ(vias->Text(), c.kept) << c.typed;
  }
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);  // emptied, then left
  box->interpretText();
  EXPECT_EQ(vias->Text(), "12");
  window->Unload();
}

// The wait of a caller for the user sleeps until an event comes, where
// DoEvents returns at once with nothing to do.
TEST(QtForms, WaitForEventsSleepsUntilAnEventComes) {
  QtForms forms;
  QCoreApplication::processEvents();
  bool arrived = false;
  QTimer::singleShot(50, [&arrived] { arrived = true; });
  forms.DoEvents();
  EXPECT_FALSE(arrived);
  forms.WaitForEvents();
  EXPECT_TRUE(arrived);
}

}  // namespace
}  // namespace tarvonel::qt
