// The console's reading rules and its message boxes.
#include <gtest/gtest.h>

#include "backends/console/message_boxes.h"
#include "console_fixture.h"

namespace tarvonel::console {
namespace {

using testing::Rig;

// "\r\n" ends the first line. Esc on a line of its own cancels, and running out of input gives
// End.
TEST(ConsoleAsk, LinesEscAndTheEndOfInput) {
  Rig rig("C0001\r\n\x1b\n");
  Reply r = rig.console.Ask("Cliente: ");
  EXPECT_EQ(r.kind, Reply::Text);
  EXPECT_EQ(r.text, "C0001");  // the CR of a CR LF line end is dropped
  EXPECT_EQ(rig.console.Ask("x: ").kind, Reply::Cancel);
  EXPECT_EQ(rig.console.Ask("y: ").kind, Reply::End);
  // Once the input has ended, no later question waits for it.
  EXPECT_EQ(rig.console.Ask("z: ").kind, Reply::End);
  // The typed lines are not echoed, so the output begins with the three prompts run together.
  EXPECT_EQ(rig.Output().rfind("Cliente: x: y: \n", 0), 0u);
}

// Without a terminal, Ask returns End at once. It writes no prompt and leaves the input untouched.
TEST(ConsoleAsk, WithoutTerminalNothingIsAskedNorRead) {
  Rig rig("3\n", /*interactive=*/false);
  EXPECT_EQ(rig.console.Ask("Impressora: ").kind, Reply::End);
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(rig.Unread(), "3\n");
}

// A valid choice is a whole number from 1 to max, with surrounding spaces allowed. Zero,
// negatives, trailing letters, empty text and values too large for int32 all give no choice.
TEST(ConsoleAsk, ChoicesAreWholeNumbersWithinTheList) {
  struct Case {
    const char* text;
    int32_t max;
    std::optional<int32_t> expected;
  } cases[] = {{"1", 3, 1}, {" 3 ", 3, 3}, {"0", 3, {}}, {"4", 3, {}}, {"-1", 3, {}},
               {"2x", 3, {}}, {"", 3, {}},  {"99999999999", 5, {}}};
  for (const Case& c : cases) EXPECT_EQ(ParseChoice(c.text, c.max), c.expected) << c.text;
}

TEST(ConsoleMessageBoxes, TitleIconWordAndText) {
  struct Case {
    int32_t style;
    const char* title;
    const char* expected;
  } cases[] = {
      {msgbox::kExclamation, "Etiqueta de Cliente", "== Etiqueta de Cliente ==\nAviso: Erro 5\n"},
      {msgbox::kCritical, "T", "== T ==\nErro: Erro 5\n"},
      {msgbox::kQuestion, "T", "== T ==\nPergunta: Erro 5\n"},
      {msgbox::kInformation, "T", "== T ==\nInformação: Erro 5\n"},
      {msgbox::kOkOnly, "", "== Tarvonel ==\nErro 5\n"},
  };
  // With no terminal, Show writes the box and returns kOk without reading. An empty title is shown
  // as "Tarvonel".
  for (const Case& c : cases) {
    Rig rig("", /*interactive=*/false);
    ConsoleMessageBoxes boxes(rig.console);
    EXPECT_EQ(boxes.Show("Erro 5", c.style, c.title), msgbox::kOk);
    EXPECT_EQ(rig.Output(), c.expected) << c.style;
  }
}

// The CR LF line ends in the message become plain line feeds.
TEST(ConsoleMessageBoxes, EngineTextKeepsItsLines) {
  Rig rig("", false);
  ConsoleMessageBoxes(rig.console).Show("Erro 53\r\n(Ficheiro não encontrado)\r\nNa função X", 0, "");
  EXPECT_EQ(rig.Output(), "== Tarvonel ==\nErro 53\n(Ficheiro não encontrado)\nNa função X\n");
}

// An OK box reads exactly one line, leaving the rest for later questions.
TEST(ConsoleMessageBoxes, OkWaitsForOneLineOnly) {
  Rig rig("\nnext\n");
  EXPECT_EQ(ConsoleMessageBoxes(rig.console).Show("t", 0, ""), msgbox::kOk);
  EXPECT_EQ(rig.Unread(), "next\n");
}

// For yes/no, an unknown answer is asked again, and closed input gives No. Without a terminal,
// each style returns its first button and nothing is read. For OK/Cancel, "c" or Esc gives Cancel.
TEST(ConsoleMessageBoxes, ButtonsAsKeys) {
  struct Case {
    int32_t style;
    const char* input;
    bool interactive;
    int32_t expected;
  } cases[] = {
      {msgbox::kYesNo, "talvez\nn\n", true, msgbox::kNo},  // asked again
      {msgbox::kYesNo, "sim\n", true, msgbox::kYes},
      {msgbox::kYesNo, "", true, msgbox::kNo},            // input closed
      {msgbox::kYesNo, "n\n", false, msgbox::kYes},       // no terminal: the first button
      {msgbox::kOkCancel, "c\n", true, msgbox::kCancel},
      {msgbox::kOkCancel, "\n", true, msgbox::kOk},
      {msgbox::kOkCancel, "\x1b\n", true, msgbox::kCancel},
      {msgbox::kOkCancel, "c\n", false, msgbox::kOk},
  };
  for (const Case& c : cases) {
    Rig rig(c.input, c.interactive);
    EXPECT_EQ(ConsoleMessageBoxes(rig.console).Show("t", c.style, ""), c.expected)
        << c.style << " " << c.input << " " << c.interactive;
  }
}

}  // namespace
}  // namespace tarvonel::console
