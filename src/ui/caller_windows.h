// The caller's windows that a host hands to the report job: the destination
// choice (for EscolheDestino) and the prompt window (for AbrirMapa).
//
// Their designs and what their buttons do are written once here, on the
// toolkit-neutral Form: a CallerWindowPlan is the design plus the handlers,
// and each user interface (this console, the Qt one) builds its own window
// from the same plan. Only how a window asks is the toolkit's.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "ui/window_design.h"
#include "core/date.h"

namespace tarvonel {
class Clock;
}

namespace tarvonel::ui {

// Destination codes as the destination window's buttons set them.
inline constexpr int16_t kNoDecision = -100;

// What a button of a caller's window does, on whichever toolkit's window.
using ButtonHandler = std::function<void(Form&)>;
using ButtonHandlers = std::map<std::string, ButtonHandler>;

// The rows of a pick-list query, first column as text.
using PickListQuery = std::function<std::vector<std::string>(const std::string& sql)>;
// Lets the user pick one of `items` for the row `title`; nothing when the
// user cancels.
using PickChooser = std::function<std::optional<std::string>(
    const std::string& title, const std::vector<std::string>& items, const std::string& current)>;

struct CallerWindowPlan {
  WindowDesign design;
  ButtonHandlers clicks;  // by button name
  // The user closed the window; true keeps it loaded (hidden).
  std::function<bool(Form&)> onClose;
};

// "frmDestino": the frame FrameDestino (hidden until the job shows it) with
// the text box NumeroVias and one button per destination (btEcran 1,
// btImpressora 2, btPDF 3, btEmail 4, btExcel 5) and btCancelar (0, no
// output); the property Destino holds -100 until a button or closing the
// window sets it.
CallerWindowPlan DestinationWindowPlan();
// The name of the destination window's button that chooses destination
// `code`; empty when no button does.
std::string DestinationButton(int16_t code);

// "frmPedidos": the rows' control arrays (lblCampo, txtCampo, dtCampo,
// chkCampo, Combo, EscolhaMultipla, Lista; element 0 hidden) in the frame
// Frame, the buttons botao_ecran, Botao_Impressora, botao_conf, Botao_pdf
// and Botao_Sair in the frame FrameBotoes, and the property Mapa. `buttons`
// gives the handler of each button by name; a button without one is
// disabled, except Botao_Sair, which unloads the window. Date pickers start
// at `today`.
CallerWindowPlan PromptWindowPlan(ButtonHandlers buttons, Date today);

// Today's date from `clock`, else the machine's.
Date Today(Clock* clock);

// True when text row `k` of a prompt window offers a pick list: its
// companion Lista(k) is loaded, shown and holds a query in its Tag.
bool HasPickList(Form& window, int16_t k);
// Runs the pick list of text row k and puts the value the user picks into
// txtCampo(k). True when a value was picked. Errors of the query pass on.
bool PickIntoRow(Form& window, int16_t k, const PickListQuery& query, const PickChooser& choose);

}  // namespace tarvonel::ui
