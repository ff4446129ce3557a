/*
 * Builds the toolkit-neutral plans for the destination window and the prompt window. Each plan is
 * a WindowDesign of control definitions plus click handlers keyed by button name. The kDestinos
 * table drives the destination buttons' layout, their click handlers and DestinationButton's
 * lookup. The pick-list helpers work on a loaded prompt window: they read a query from a Lista
 * element's Tag and write the chosen text into the matching txtCampo element.
 */
#include "ui/caller_windows.h"

#include <cmath>

#include "core/clock.h"
#include "core/text.h"

namespace tarvonel::ui {

namespace {

// Fills only the fields every control shares; height, visibility, text, value and button flags are
// set by the caller afterwards where needed.
ControlDef Def(Kind kind, std::string name, std::string caption, std::string container, int32_t left,
               int32_t top, int32_t width, int16_t tabIndex = 0) {
  ControlDef s;
  s.kind = kind;
  s.name = std::move(name);
  s.caption = std::move(caption);
  s.container = std::move(container);
  s.left = left;
  s.top = top;
  s.width = width;
  s.tabIndex = tabIndex;
  return s;
}

struct Destino {
  const char* button;
  const char* caption;
  int16_t code;
};
// Table order sets each button's tab index and grid cell; btCancelar, the last entry, has code 0
// and becomes the cancel button.
constexpr Destino kDestinos[] = {
    {"btEcran", "Ecrã", 1},   {"btImpressora", "Impressora", 2}, {"btPDF", "PDF", 3},
    {"btEmail", "E-mail", 4}, {"btExcel", "Excel", 5},           {"btCancelar", "Cancelar", 0},
};

}  // namespace

// Returns the first entry with the code; an unknown code such as kNoDecision gives empty text.
std::string DestinationButton(int16_t code) {
  for (const Destino& dest : kDestinos)
    if (dest.code == code) return dest.button;
  return {};
}

Date Today(Clock* clock) {
  SystemClock systemClock;
  // Without a clock it falls back to a local SystemClock, which only has to live until Now() is
  // read here.
  const Date now = (clock != nullptr ? *clock : static_cast<Clock&>(systemClock)).Now();
  // Keeps only the whole part of the serial, e.g. 45000.75 becomes 45000.
  return Date{std::floor(now.serial)};
}

CallerWindowPlan DestinationWindowPlan() {
  CallerWindowPlan plan;
  WindowDesign& d = plan.design;
  d.name = "frmDestino";
  d.caption = "Escolha destino do Mapa";
  d.width = 4800;
  d.height = 2400;
  d.borderStyle = 3;
  // Destino starts at kNoDecision so the job can tell a window still waiting from a cancel, which
  // stores 0.
  d.properties = {{"Destino", Variant(kNoDecision)}};
  ControlDef frame = Def(Kind::Frame, "FrameDestino", "Destino", "", 120, 120, 4500);
  frame.height = 1800;
  frame.visible = false;
  d.controls.push_back(frame);
  d.controls.push_back(Def(Kind::Label, "lblNumeroVias", "Número de vias:", "FrameDestino", 120, 300, 1800));
  ControlDef vias = Def(Kind::TextBox, "NumeroVias", "", "FrameDestino", 2040, 270, 900, 0);
  vias.text = "1";
  vias.rule = InputRule::PositiveWholeNumber;
  d.controls.push_back(vias);
  int16_t tab = 1;
  for (const Destino& dest : kDestinos) {
    // Three buttons per row: tab t goes to column (t-1)%3 and row (t-1)/3, so btEmail (tab 4) sits
    // at left 120, top 1260.
    ControlDef b = Def(Kind::Button, dest.button, dest.caption, "FrameDestino", 120 + (tab - 1) % 3 * 1440,
                       780 + (tab - 1) / 3 * 480, 1320, tab);
    b.height = 420;
    // btEcran, the first entry, is the default button.
    b.isDefault = tab == 1;
    b.isCancel = dest.code == 0;
    d.controls.push_back(b);
    ++tab;
  }
  for (const Destino& dest : kDestinos) {
    const int16_t code = dest.code;
    // Each click stores its own code in Destino and only hides the window, so it stays loaded and
    // the job can still read the choice.
    plan.clicks[dest.button] = [code](Form& w) {
      w.Put("Destino", Variant(code));
      w.Hide();
    };
  }
  // Closed without a choice: no output, and the window stays loaded for the
  // job to read the decision.
  plan.onClose = [](Form& w) {
    // Closing the window is recorded as a cancel, code 0.
    w.Put("Destino", Variant(int16_t{0}));
    return true;
  };
  return plan;
}

CallerWindowPlan PromptWindowPlan(ButtonHandlers buttons, Date today) {
  CallerWindowPlan plan;
  WindowDesign& d = plan.design;
  d.name = "frmPedidos";
  d.caption = "Janela de Pedidos";
  d.width = 7200;
  d.height = 3000;
  // Mapa starts as an empty Variant.
  d.properties = {{"Mapa", Variant()}};
  ControlDef frame = Def(Kind::Frame, "Frame", "", "", 120, 120, 6900);
  frame.height = 400;
  d.controls.push_back(frame);
  ControlDef frameBotoes = Def(Kind::Frame, "FrameBotoes", "", "", 120, 760, 6900);
  frameBotoes.height = 600;
  d.controls.push_back(frameBotoes);

  struct Botao {
    const char* name;
    const char* caption;
  };
  static constexpr Botao kBotoes[] = {{"botao_ecran", "Ecrã"},
                                      {"Botao_Impressora", "Impressora"},
                                      {"botao_conf", "Configurar"},
                                      {"Botao_pdf", "PDF"},
                                      {"Botao_Sair", "Sair"}};
  // Buttons sit 1350 apart with width 1300, leaving a gap of 50; Botao_Sair at tab 4 lands at left
  // 5520.
  int16_t tab = 0;
  for (const Botao& b : kBotoes) {
    ControlDef s = Def(Kind::Button, b.name, b.caption, "FrameBotoes", 120 + tab * 1350, 120, 1300, tab);
    s.height = 360;
    s.isCancel = std::string(b.name) == "Botao_Sair";
    // Enter anywhere in the rows shows the report: the usual way out of the window.
    s.isDefault = std::string(b.name) == "botao_ecran";
    // A button is enabled only when `buttons` holds a handler under its exact name; Botao_Sair is
    // enabled regardless.
    s.enabled = s.isCancel || buttons.count(b.name) > 0;
    ++tab;
    d.controls.push_back(s);
  }

  // Each row array gets only a hidden element 0 at top 0 in Frame; ControlArrayModel::Load makes
  // further elements as hidden copies of it.
  auto element0 = [](Kind kind, const char* name, int32_t left, int32_t width) {
    ControlDef s = Def(kind, name, "", "Frame", left, 0, width);
    s.visible = false;
    return s;
  };
  d.arrays.push_back(element0(Kind::Label, "lblCampo", 120, 2400));
  d.arrays.push_back(element0(Kind::TextBox, "txtCampo", 2640, 3000));
  ControlDef data = element0(Kind::DatePicker, "dtCampo", 2640, 1500);
  data.value = Variant(today);
  d.arrays.push_back(data);
  d.arrays.push_back(element0(Kind::CheckBox, "chkCampo", 120, 4000));
  d.arrays.push_back(element0(Kind::ComboBox, "Combo", 2640, 3000));
  d.arrays.push_back(element0(Kind::ListBox, "EscolhaMultipla", 2640, 3000));
  ControlDef lista = element0(Kind::Label, "Lista", 5760, 360);
  lista.caption = "…";  // pressed, it offers the row's pick list
  d.arrays.push_back(lista);

  bool hasExit = false;
  // Handlers are moved out of `buttons`, which the function owns by value; the exit handler is
  // recognised without regard to case.
  for (auto& [name, handler] : buttons) {
    hasExit = hasExit || text::EqualsIgnoreCase(name, "Botao_Sair");
    plan.clicks[name] = std::move(handler);
  }
  // Botao_Sair gets this fallback only when the caller supplied no handler for it.
  if (!hasExit) plan.clicks["Botao_Sair"] = [](Form& w) { w.Unload(); };
  return plan;
}

bool HasPickList(Form& window, int16_t k) {
  const ControlArrayPtr listas = window.GetControlArray("Lista");
  // k below 1 is refused so the hidden element 0 never counts, and Exists is checked before Item
  // so an unloaded row simply gives false.
  if (k < 1 || !listas->Exists(k)) return false;
  const ControlPtr lista = listas->Item(k);
  // A Tag holding only spaces counts as no query.
  return lista->Visible() && !text::Trim(lista->Tag()).empty();
}

bool PickIntoRow(Form& window, int16_t k, const PickListQuery& query, const PickChooser& choose) {
  // Nothing is queried when either callback is empty or the row offers no pick list.
  if (!query || !choose || !HasPickList(window, k)) return false;
  const std::string sql = window.Element("Lista", k)->Tag();
  const ControlPtr campo = window.Element("txtCampo", k);
  std::string title;
  const ControlArrayPtr labels = window.GetControlArray("lblCampo");
  // The row's label caption becomes the chooser's title; with no such label the title stays empty.
  if (labels->Exists(k)) title = labels->Item(k)->Caption();
  // The Tag text runs as the query, and the box's current text goes to the chooser as `current`.
  const std::optional<std::string> picked = choose(title, query(sql), campo->Text());
  // A cancel leaves txtCampo untouched.
  if (!picked) return false;
  campo->Text(*picked);
  return true;
}

}  // namespace tarvonel::ui
