// Qt's own windows speak Portuguese, as the system's do: the file dialog,
// the text fields' menu and the calendar, whatever the locale.
#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <memory>

#include "qt_fixture.h"

namespace tarvonel::qt {
namespace {

// The English texts Qt shows when its translations are not loaded. They are matched
// case-sensitively as whole words.
const QStringList kEnglish = {"Look in", "File name", "Files of type", "Cancel", "Save", "Back", "Forward",
                              "Parent Directory", "Create New Folder", "List View", "Detail View", "Undo",
                              "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "Name", "Size",
                              "Date Modified", "January", "Monday"};

// The '&' mnemonic markers are removed first, so "&Save" is still caught. The \b boundaries make
// "Save" match "Save As" but not a word that merely contains it. Words go into the pattern
// unescaped, which works because every entry is plain letters and spaces.
void ExpectPortuguese(const QString& text, const char* where) {
  for (const QString& word : kEnglish)
    EXPECT_FALSE(QString(text).remove('&').contains(QRegularExpression("\\b" + word + "\\b")))
        << where << ": " << text.toStdString();
}

TEST(QtLanguage, FileDialogTextMenuAndCalendarSpeakPortuguese) {
  QFileDialog dialog(nullptr, "Guardar como");
  // Without this option no Qt widgets would be built for a native dialog, and findChildren would
  // see nothing to check.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  int texts = 0;
  for (const QLabel* l : dialog.findChildren<QLabel*>()) ExpectPortuguese(l->text(), "label"), ++texts;
  for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
    ExpectPortuguese(b->text(), "button");
    ExpectPortuguese(b->toolTip(), "tool tip");
    ++texts;
  }
  // This guards against a dialog with almost no texts passing without checking anything.
  EXPECT_GT(texts, 5);

  QLineEdit field;
  // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  for (const QAction* a : menu->actions()) ExpectPortuguese(a->text(), "text menu");

  // The file list's types.
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), "Pasta");

  QCalendarWidget calendar;
  EXPECT_EQ(calendar.locale().monthName(1), "janeiro");
  // In Qt's numbering, month 1 is January and day 1 is Monday.
  EXPECT_EQ(calendar.locale().dayName(1), "segunda-feira");
}

}  // namespace
}  // namespace tarvonel::qt
