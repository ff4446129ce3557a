// Console windows as a toolkit: the window's own properties, unloading, and
// the question-and-button loop (the controls themselves: tests/ui).
#include <gtest/gtest.h>

#include "backends/console/window.h"
#include "console_fixture.h"
#include "core/convert.h"
#include "core/error.h"

namespace tarvonel::console {
namespace {

using testing::Rig;

// Returns the number of the Error thrown by f, or 0 if f returns normally; any other exception
// passes through.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// Fields that are not arguments, such as tabIndex, isCancel, text and visible, keep the ControlDef
// defaults unless a caller sets them afterwards.
ControlDef Def(Kind kind, const std::string& name, const std::string& caption = {}, int32_t top = 0,
                 int32_t left = 0) {
  ControlDef s;
  s.kind = kind;
  s.name = name;
  s.caption = caption;
  s.top = top;
  s.left = left;
  return s;
}

// A window with two rows (a label and a text box, a label and a date), a
// check box, an OK and a cancel button, and a property of its own.
WindowDesign SmallDesign() {
  WindowDesign d;
  d.name = "frmTeste";
  d.caption = "Teste";
  d.properties = {{"Estado", Variant(int16_t{-100})}};
  d.controls = {Def(Kind::Label, "lblNome", "Nome:", 100, 0),     Def(Kind::TextBox, "txtNome", "", 100, 1500),
                Def(Kind::Label, "lblData", "Data:", 500, 0),     Def(Kind::DatePicker, "dtData", "", 500, 1500),
                Def(Kind::CheckBox, "chkTodos", "Todos", 900, 0), Def(Kind::Button, "btOk", "OK", 1500, 0),
                Def(Kind::Button, "btCancelar", "Cancelar", 1500, 1500)};
  // Indices 5 and 6 are btOk and btCancelar. With isCancel set, the key c presses Cancelar, as the
  // button prompt shows.
  d.controls[5].tabIndex = 1;
  d.controls[6].tabIndex = 2;
  d.controls[6].isCancel = true;
  // txtNome starts as Ana, so the Nome question offers [Ana] and an empty answer keeps it.
  d.controls[1].text = "Ana";
  // The hidden txtCampo template has no elements until GetControlArray(...)->Load adds one.
  d.arrays = {Def(Kind::TextBox, "txtCampo", "", 0, 1500)};
  d.arrays[0].visible = false;
  return d;
}

TEST(ConsoleWindowState, PropertiesByNameAndUnloadGoesBackToTheDesign) {
  Rig rig;
  ConsoleWindow w(rig.console, SmallDesign());
  // Names of window properties are matched without regard to letter case.
  EXPECT_EQ(w.Get("estado").AsInteger(), -100);
  w.Put("Estado", Variant(int16_t{3}));
  w.Caption("Outra");
  w.GetControlArray("txtCampo")->Load(1);
  EXPECT_EQ(ErrorOf([&] { w.Put("Inexistente", Variant(1)); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorOf([&] { w.Get("Inexistente"); }), err::kMemberNotSupported);

  w.Unload();
  EXPECT_FALSE(w.Loaded());
  // Reading a property after Unload loads the window again from its design. That resets Estado and
  // the caption and drops the txtCampo element loaded earlier.
  EXPECT_EQ(w.Get("Estado").AsInteger(), -100);  // used again: loaded anew
  EXPECT_TRUE(w.Loaded());
  EXPECT_EQ(w.Caption(), "Teste");
  EXPECT_FALSE(w.GetControlArray("txtCampo")->Exists(1));
}

// Records the buttons clicked, in order, and how many times the close handler ran.
struct Pressed {
  std::vector<std::string> buttons;
  int closes = 0;
};

// OK hides the window only when okHides is true, while Cancelar always hides it. Any other way of
// ending the show goes through OnClose.
void Wire(ConsoleWindow& w, Pressed& p, bool okHides = true) {
  w.OnClick("btOk", [&p, okHides](ConsoleWindow& win) {
    p.buttons.push_back("OK");
    if (okHides) win.Hide();
  });
  w.OnClick("btCancelar", [&p](ConsoleWindow& win) {
    p.buttons.push_back("Cancelar");
    win.Hide();
  });
  w.OnClose([&p](ConsoleWindow&) {
    ++p.closes;
    return false;
  });
}

TEST(ConsoleWindowShow, OneQuestionPerVisibleRowInOrderThenTheButton) {
  Rig rig("Rui\n\n31-12-2024\ns\n\n");
  auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
  Pressed p;
  Wire(*w, p);
  w->Show(kModal);

  EXPECT_EQ(p.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(w->GetControl("txtNome")->Text(), "Rui");
  EXPECT_EQ(w->GetControl("dtData")->Year(), 2024);
  EXPECT_EQ(CInt(w->GetControl("chkTodos")->Value(), Regional::Portuguese()), kChecked);
  EXPECT_FALSE(w->Visible());
  // The content is shown in each question; a date is required before the
  // picker has one.
  EXPECT_TRUE(rig.Shows("Nome [Ana]: Data []: Indique uma data.\nData []: Todos (s/n) [não]: "));
  EXPECT_TRUE(rig.Shows("Botões: 1) OK  2) Cancelar\nBotão [Enter = OK, c = Cancelar]: "));
  // Every line of input was used, so no question was asked that the test did not expect.
  EXPECT_EQ(rig.Unread(), "");
}

TEST(ConsoleWindowShow, HiddenAndDisabledRows) {
  // One Enter keeps Ana and the other presses OK. The disabled check box is only shown as fixed
  // and is not asked.
  Rig rig("\n\n");
  auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
  w->GetControl("lblNome")->Visible(false);  // a row without its label is named by its control
  w->GetControl("dtData")->Visible(false);
  w->GetControl("chkTodos")->Enabled(false);
  Pressed p;
  Wire(*w, p);
  w->Show(kModal);
  EXPECT_TRUE(rig.Shows("txtNome [Ana]: Todos: não (fixo)\n"));
  EXPECT_FALSE(rig.Shows("Data"));
  EXPECT_EQ(p.buttons, std::vector<std::string>{"OK"});
}

TEST(ConsoleWindowShow, WrongAnswersAreAskedAgainAndButtonsByNumberNameOrKey) {
  struct Case {
    const char* input;
    const char* pressed;
  } cases[] = {
      {"\n01-01-2024\nx\nn\n2\n", "Cancelar"},        // bad check answer asked again
      {"\n32-01-2024\n01-01-2024\n\nbtok\n", "OK"},   // bad date asked again; button by name
      {"\n01-01-2024\n\nc\n", "Cancelar"},             // the cancel key
      {"\n01-01-2024\n\n9\nok\n", "OK"},               // no button 9
  };
  // Each button hides the window, so no case reaches the close handler.
  for (const Case& c : cases) {
    Rig rig(c.input);
    auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
    Pressed p;
    Wire(*w, p);
    w->Show(kModal);
    EXPECT_EQ(p.buttons, std::vector<std::string>{c.pressed}) << c.input;
    EXPECT_EQ(p.closes, 0) << c.input;
  }
}

TEST(ConsoleWindowShow, EscOrTheEndOfInputClosesTheWindow) {
  // The three inputs are Esc at the first question, input that ends at the check box question, and
  // Esc at the button prompt.
  for (const char* input : {"\x1b\n", "Rui\n01-01-2024\n", "Rui\n01-01-2024\n\n\x1b\n"}) {
    Rig rig(input);
    auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
    Pressed p;
    Wire(*w, p);
    w->Show(kModal);
    EXPECT_TRUE(p.buttons.empty()) << input;
    EXPECT_EQ(p.closes, 1) << input;
    EXPECT_FALSE(w->Loaded()) << input;  // closed windows unload
  }
}

TEST(ConsoleWindowShow, AWindowStillShownAfterItsButtonIsAskedAgain) {
  // With okHides false, the window is still shown after OK and is asked again. The second pass
  // sets Bia, keeps 01-01-2024 with an empty answer, and 2 presses Cancelar.
  Rig rig("\n01-01-2024\n\n\nBia\n\n\n2\n");
  auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
  Pressed p;
  Wire(*w, p, /*okHides=*/false);
  w->Show(kModeless);
  EXPECT_EQ(p.buttons, (std::vector<std::string>{"OK", "Cancelar"})) << rig.Output();
  // The second pass shows what the first left.
  EXPECT_TRUE(rig.Shows("Data [01-01-2024]: "));
  EXPECT_EQ(w->GetControl("txtNome")->Text(), "Bia");
}

TEST(ConsoleWindowShow, WithoutTerminalAnswersGivenInAdvanceAreTaken) {
  ConsoleAnswers a;
  a.values = {{"nome", "Zé"}, {"dtData", "05-06-2024"}, {"Todos", "sim"}};
  a.button = "Cancelar";
  Rig rig("", /*interactive=*/false, a);
  auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
  Pressed p;
  Wire(*w, p, /*okHides=*/false);
  w->Show(kModal);
  EXPECT_EQ(p.buttons, std::vector<std::string>{"Cancelar"});
  EXPECT_EQ(w->GetControl("txtNome")->Text(), "Zé");
  EXPECT_EQ(w->GetControl("dtData")->Month(), 6);
  // Each answer taken in advance is printed as if it had been typed.
  EXPECT_TRUE(rig.Shows("Nome: Zé\nData: 05-06-2024\nTodos: sim\nBotão: Cancelar\n"));
}

TEST(ConsoleWindowShow, WithoutTerminalAWindowLeftShownIsClosed) {
  ConsoleAnswers a;
  a.values = {{"Data", "01-01-2024"}};
  Rig rig("", false, a);
  auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
  Pressed p;
  Wire(*w, p, /*okHides=*/false);
  w->Show(kModal);
  // No button was named, so OK is pressed. Because okHides is false, the window is still shown,
  // and it is then closed, which raises the close handler once.
  EXPECT_EQ(p.buttons, std::vector<std::string>{"OK"});  // the default button, once
  EXPECT_EQ(p.closes, 1);
}

TEST(ConsoleWindowShow, WithoutTerminalAnAnswerThatCannotBeTakenPressesNothing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    std::string button;
    const char* message;
  } cases[] = {
      {{{"Morada", "x"}}, "", "Não há campo Morada na janela Teste"},
      {{{"Data", "31-02-2024"}}, "", "Data inválida: 31-02-2024"},
      {{{"Data", "01-01-2024"}}, "Imprimir", "Não há botão Imprimir na janela Teste"},
      // A picker without a date and without an answer cannot be read.
      {{}, "", "Falta a data: Data"},
  };
  // In each case the message is printed, no button is pressed and the window is closed instead.
  for (const Case& c : cases) {
    ConsoleAnswers a;
    a.values = c.values;
    a.button = c.button;
    Rig rig("", false, a);
    auto w = std::make_shared<ConsoleWindow>(rig.console, SmallDesign());
    Pressed p;
    Wire(*w, p);
    w->Show(kModal);
    EXPECT_TRUE(rig.Shows(c.message)) << rig.Output();
    EXPECT_TRUE(p.buttons.empty()) << c.message;
    EXPECT_EQ(p.closes, 1) << c.message;
  }
}

TEST(ConsoleWindowShow, ContainersHideWhatTheyHold) {
  WindowDesign d = SmallDesign();
  d.controls.push_back(Def(Kind::Frame, "Moldura"));
  d.controls[1].container = "Moldura";  // txtNome
  // With the Nome row gone, the first Enter goes to the empty date and is refused, as in the first
  // Show test.
  Rig rig("\n01-01-2024\n\n\n");
  auto w = std::make_shared<ConsoleWindow>(rig.console, d);
  w->GetControl("Moldura")->Visible(false);
  Pressed p;
  Wire(*w, p);
  w->Show(kModal);
  EXPECT_FALSE(rig.Shows("Nome"));
}

}  // namespace
}  // namespace tarvonel::console
