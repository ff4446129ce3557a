// frmSelPrinter on real Qt widgets: the design in pixels at 96 dots per
// inch, tab order, preselection, and the keys that confirm and cancel.
#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "backends/profile/file_profile_strings.h"
#include "backends/qt/designer.h"
#include "core/regional.h"
#include "plugin/frm_sel_printer.h"
#include "qt_fixture.h"
#include "support/call_log.h"
#include "support/fake_printers.h"
#include "support/temp_folder.h"

namespace tarvonel::qt {
namespace {

using testing::WhenShown;

// Three fake printers are installed, and the settings file remembers "hp laserjet" in other letter
// case, so preselection has to match without regard to case.
class QtPrinterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    printers.installed = {{"Zebra GK420", "zebra", "usb://1"},
                          {"HP LaserJet", "hpcups", "ipp://hp"},
                          {"Tarvonel PDF", "virtual", "file:"}};
    platform.designer = &designer;
    platform.printers = &printers;
    platform.profile = &profile;
    platform.regional = &regional;
    tarvonel::testing::TempFolder::Write(ini, "[Etiquetas]\r\nImpressora=hp laserjet\r\n");
  }
  // Shows the dialog; `act` runs on its window once shown.
  std::unique_ptr<frmSelPrinter> Run(std::function<void(QWidget*)> act) {
    WhenShown("frmSelPrinter", std::move(act));
    auto dlg = std::make_unique<frmSelPrinter>(platform);
    dlg->FicheiroIni(ini);
    dlg->ShowModal();
    return dlg;
  }
  std::string Ini() { return tarvonel::testing::TempFolder::Read(ini); }

  tarvonel::testing::TempFolder folder;
  // This initializer needs `folder` to be constructed already, which the declaration order
  // guarantees. Likewise `printers` takes `log`, which is declared before it.
  std::string ini = folder / "BELMOR.01";
  tarvonel::testing::CallLog log;
  tarvonel::testing::FakePrinters printers{log};
  QtFormDesigner designer;
  profile::FileProfileStrings profile;
  Regional regional = Regional::Portuguese();
  // The platform starts empty, and SetUp points its designer, printers, profile and regional
  // members at the objects above.
  Platform platform;
};

TEST_F(QtPrinterDialog, DesignInPixelsTabOrderAndEnterConfirms) {
  // 1440 twips per inch divided by 96 dots per inch gives 15 twips per pixel.
  ASSERT_EQ(TwipsPerPixelX(), 15.0);  // 96 dots per inch
  auto dlg = Run([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Seleção de Impressora");
    // The pixel size is the twip size divided by 15: 6030 / 15 = 402 and 1830 / 15 = 122.
    EXPECT_EQ(w->size(), QSize(402, 122));  // 6030 x 1830 twips
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // fixed border
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);  // not in the taskbar
    EXPECT_TRUE(w->isModal());
    struct Geometry {
      const char* name;
      QRect rect;
    } expected[] = {{"Label1", QRect(7, 22, 81, 19)},
                    {"ComboBox1", QRect(80, 20, 280, 21)},
                    {"btConfirma", QRect(4, 77, 87, 32)},
                    {"btCancelar", QRect(95, 77, 87, 32)}};
    for (const Geometry& g : expected) {
      QWidget* c = w->findChild<QWidget*>(g.name);
      ASSERT_NE(c, nullptr) << g.name;
      EXPECT_EQ(c->geometry(), g.rect) << g.name;
    }
    auto* combo = w->findChild<QComboBox*>("ComboBox1");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "HP LaserJet");  // remembered, letter case aside
    EXPECT_EQ(combo->nextInFocusChain()->objectName(), "btConfirma");
    EXPECT_EQ(w->findChild<QWidget*>("btConfirma")->nextInFocusChain()->objectName(), "btCancelar");
    EXPECT_EQ(w->focusWidget(), combo);  // has the focus once the window is active
    // Index 2 is the third installed printer, "Tarvonel PDF". Enter on the combo confirms the
    // dialog.
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
  });
  EXPECT_FALSE(dlg->Cancelou());
  EXPECT_EQ(dlg->Impressora(), "Tarvonel PDF");
  // The remembered printer is rewritten under the same section, keeping the CRLF line endings.
  EXPECT_EQ(Ini(), "[Etiquetas]\r\nImpressora=Tarvonel PDF\r\n");
}

// Each way first selects a different printer where it can, so a cancel that still stored the
// choice would change the settings file and fail the comparison.
TEST_F(QtPrinterDialog, EscAndTheCloseBoxCancelAndStoreNothing) {
  const std::string before = Ini();
  const std::function<void(QWidget*)> ways[] = {
      [](QWidget* w) {
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
        QTest::keyClick(w->findChild<QComboBox*>("ComboBox1"), Qt::Key_Escape);
      },
      [](QWidget* w) {
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
        w->close();
      },
      [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btCancelar"), Qt::LeftButton); },
  };
  for (const auto& way : ways) {
    auto dlg = Run(way);
    EXPECT_TRUE(dlg->Cancelou());
    EXPECT_EQ(Ini(), before);
  }
}

}  // namespace
}  // namespace tarvonel::qt
