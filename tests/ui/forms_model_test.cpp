// The forms model without any user interface: controls and control arrays,
// designed forms as window designs, and what the caller windows' buttons do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/date.h"
#include "core/error.h"
#include "core/regional.h"
#include "support/call_log.h"
#include "support/fake_forms.h"
#include "ui/caller_windows.h"
#include "ui/control_model.h"
#include "ui/form_design.h"

namespace tarvonel::ui {
namespace {

using testing::CallLog;
using testing::FakeForm;

// Runs f and returns the number of the Error it raised, or 0 if it raised none. Exceptions of
// other types pass through.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// Sets only kind, name and left; every other field keeps ControlDef's default.
ControlDef Def(Kind kind, const std::string& name, int32_t left = 0) {
  ControlDef s;
  s.kind = kind;
  s.name = name;
  s.left = left;
  return s;
}

// Element 0 is the model. Element 1 copies its width, left, text and hidden state as they are when
// Load runs, including changes made to element 0 after the array was built.
TEST(ControlModel, ArrayElementsAreLoadedFromElementZero) {
  const Regional r = Regional::Portuguese();
  ControlDef model = Def(Kind::TextBox, "txtCampo", 1500);
  model.visible = false;
  ControlArrayModel campos(model, r);
  ControlPtr zero = campos.Item(0);
  zero->Width(2500);
  zero->Text("modelo");
  ControlPtr one = campos.Load(1);
  EXPECT_EQ(one->Index(), 1);
  EXPECT_EQ(one->Width(), 2500);
  EXPECT_EQ(one->Left(), 1500);
  EXPECT_EQ(one->Text(), "modelo");
  EXPECT_FALSE(one->Visible());
  EXPECT_EQ(campos.UBound(), 1);
  EXPECT_EQ(campos.Count(), 2);

  // Loading an index twice, reading a missing element, unloading element 0 and unloading a missing
  // element each raise their own error. The error for element 0 is compared as the raw number 362.
  EXPECT_EQ(ErrorOf([&] { campos.Load(1); }), err::kObjectAlreadyLoaded);
  EXPECT_EQ(ErrorOf([&] { campos.Item(2); }), err::kControlArrayElementMissing);
  EXPECT_EQ(ErrorOf([&] { campos.Unload(0); }), 362);
  EXPECT_EQ(ErrorOf([&] { campos.Unload(5); }), err::kControlArrayElementMissing);
  campos.Unload(1);
  EXPECT_FALSE(campos.Exists(1));
}

// Members a kind does not have raise kMemberNotSupported rather than returning a default. A text
// box has no Caption or ListCount, and a check box has no Text.
TEST(ControlModel, MembersFollowTheControlsKind) {
  const Regional r = Regional::Portuguese();
  ControlModel nome(Def(Kind::TextBox, "txtNome"), -1, r);
  ControlModel data(Def(Kind::DatePicker, "dtData"), -1, r);
  ControlModel todos(Def(Kind::CheckBox, "chkTodos"), -1, r);
  EXPECT_EQ(ErrorOf([&] { nome.Caption(); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorOf([&] { nome.ListCount(); }), err::kMemberNotSupported);
  EXPECT_EQ(ErrorOf([&] { todos.Text(); }), err::kMemberNotSupported);
  // A picker without a date has no parts.
  EXPECT_TRUE(data.Value().IsNull());
  EXPECT_EQ(ErrorOf([&] { data.Year(); }), err::kInvalidUseOfNull);
  // 2024-02-29 is a leap day. Year * 10000 + Month * 100 + Day packs the parts into 20240229, so
  // one comparison checks all three.
  data.Value(Variant(MakeDate(2024, 2, 29)));
  EXPECT_EQ(data.Year() * 10000 + data.Month() * 100 + data.Day(), 20240229);
  // A check box rejects both the number 3 and a text value with kInvalidPropertyValue.
  EXPECT_EQ(ErrorOf([&] { todos.Value(Variant(int16_t{3})); }), err::kInvalidPropertyValue);
  EXPECT_EQ(ErrorOf([&] { todos.Value(Variant("sim")); }), err::kInvalidPropertyValue);
}

TEST(ControlModel, ListsKeepItemsAndTheCurrentOne) {
  const Regional r = Regional::Portuguese();
  ControlModel list(Def(Kind::ListBox, "lst"), -1, r);
  // NewIndex is -1 before any item and afterwards the index of the last item added, so three items
  // give 2.
  EXPECT_EQ(list.NewIndex(), -1);
  for (const char* item : {"Norte", "Centro", "Sul"}) list.AddItem(item);
  EXPECT_EQ(list.NewIndex(), 2);
  EXPECT_EQ(list.Text(), "");  // no current item yet
  list.ListIndex(1);
  EXPECT_EQ(list.Text(), "Centro");
  list.Selected(2, true);
  EXPECT_TRUE(list.Selected(2));
  // Reading List past the end gives an empty string, but an out-of-range ListIndex or Selected
  // index raises kInvalidPropertyValue. Clear resets the current index to -1 as well as the items.
  EXPECT_EQ(list.List(3), "");  // past the end reads as empty
  EXPECT_EQ(ErrorOf([&] { list.ListIndex(3); }), err::kInvalidPropertyValue);
  EXPECT_EQ(ErrorOf([&] { list.Selected(-1); }), err::kInvalidPropertyValue);
  list.Clear();
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(list.ListCount(), 0);
}

// The controls are listed as cmdSair (tab 2), cboImpressoras (0), cmdOk (1) and txtNota (3).
// Buttons come back in list order, cmdOk becomes the default as the first button by tab index, and
// cmdSair is marked cancel.
TEST(FormDesignAsWindow, TheFirstButtonInTabOrderIsTheDefaultAndACancelOneIsFound) {
  FormDesign design;
  design.name = "frmSel";
  design.caption = "Impressora";
  design.clientWidth = 4000;
  design.clientHeight = 1500;
  auto control = [](ControlKind kind, const char* name, const char* text, int16_t tab) {
    ControlDesign c;
    c.kind = kind;
    c.name = name;
    c.text = text;
    c.tabIndex = tab;
    return c;
  };
  design.controls = {control(ControlKind::Button, "cmdSair", "Cancelar", 2),
                     control(ControlKind::ComboBox, "cboImpressoras", "ignorado", 0),
                     control(ControlKind::Button, "cmdOk", "OK", 1),
                     control(ControlKind::TextBox, "txtNota", "nota", 3)};
  std::vector<std::string> buttons;
  const WindowDesign w = WindowDesignFrom(design, buttons);
  EXPECT_EQ(w.name, "frmSel");
  EXPECT_EQ(w.width, 4000);
  EXPECT_EQ(buttons, (std::vector<std::string>{"cmdSair", "cmdOk"}));
  ASSERT_EQ(w.controls.size(), 4u);
  EXPECT_TRUE(w.controls[0].isCancel);
  EXPECT_FALSE(w.controls[0].isDefault);
  EXPECT_TRUE(w.controls[2].isDefault);
  EXPECT_EQ(w.controls[1].kind, Kind::ComboBox);
  EXPECT_EQ(w.controls[1].caption, "");  // a list shows its items, not a caption
  EXPECT_EQ(w.controls[3].text, "nota");
}

// Each case uses a fresh plan and form. The click must set Destino to the button's code, hide the
// form and keep it loaded. DestinationButton maps the code back to the same button, and the
// unknown code 9 maps to an empty name.
TEST(DestinationWindowPlan, EachButtonDecidesAndHidesAndClosingDecidesNoOutput) {
  const struct {
    const char* button;
    int16_t destino;
  } cases[] = {{"btEcran", 1}, {"btImpressora", 2}, {"btPDF", 3}, {"btEmail", 4}, {"btExcel", 5}, {"btCancelar", 0}};
  for (const auto& c : cases) {
    CallerWindowPlan plan = DestinationWindowPlan();
    CallLog log;
    FakeForm form(log, plan.design.name);
    form.SetProperty("Destino", Variant(kNoDecision));
    form.visible = true;
    ASSERT_TRUE(plan.clicks.count(c.button)) << c.button;
    plan.clicks[c.button](form);
    EXPECT_EQ(form.properties["Destino"].AsInteger(), c.destino) << c.button;
    EXPECT_FALSE(form.visible) << c.button;
    EXPECT_TRUE(form.loaded) << c.button;  // the job still reads the decision
    EXPECT_EQ(DestinationButton(c.destino), c.button);
  }
  EXPECT_EQ(DestinationButton(9), "");

  CallerWindowPlan plan = DestinationWindowPlan();
  CallLog log;
  FakeForm form(log, plan.design.name);
  form.SetProperty("Destino", Variant(kNoDecision));
  // Closing returns true and leaves Destino at 0, the same code btCancelar sets.
  EXPECT_TRUE(plan.onClose(form));  // kept loaded
  EXPECT_EQ(form.properties["Destino"].AsInteger(), 0);
}

// Only botao_ecran has a handler, so only it and Botao_Sair may be enabled. Each array's element 0
// must be hidden, and date pickers start at the date passed in.
TEST(PromptWindowPlan, ButtonsWithoutHandlerAreDisabledAndSairUnloads) {
  int pressed = 0;
  CallerWindowPlan plan = PromptWindowPlan({{"botao_ecran", [&](Form&) { ++pressed; }}}, MakeDate(2026, 12, 14));
  for (const ControlDef& c : plan.design.controls) {
    if (c.kind == Kind::Button) {
      EXPECT_EQ(c.enabled, c.name == "botao_ecran" || c.name == "Botao_Sair") << c.name;
    }
  }
  for (const ControlDef& a : plan.design.arrays) {
    EXPECT_FALSE(a.visible) << a.name;  // element 0 is the hidden model of the rows
    if (a.kind == Kind::DatePicker) {
      EXPECT_EQ(a.value.AsDate().serial, MakeDate(2026, 12, 14).serial);
    }
  }
  CallLog log;
  FakeForm form(log, plan.design.name);
  // A handled button runs the caller's handler once, and Botao_Sair unloads the form.
  plan.clicks["botao_ecran"](form);
  EXPECT_EQ(pressed, 1);
  plan.clicks["Botao_Sair"](form);
  EXPECT_FALSE(form.loaded);
}

}  // namespace
}  // namespace tarvonel::ui
