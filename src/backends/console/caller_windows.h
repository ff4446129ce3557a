// The caller's windows that a host hands to the report job: the destination
// choice (for EscolheDestino) and the prompt window (for AbrirMapa), as
// console windows with the controls and properties the job addresses.
#pragma once

#include <map>
#include <string>

#include "backends/console/window.h"

namespace tarvonel {
class Clock;
}

namespace tarvonel::console {

// Destination codes as the destination window's buttons set them.
inline constexpr int16_t kNoDecision = -100;

// "frmDestino": the frame FrameDestino (hidden until the job shows it) with
// the text box NumeroVias and one button per destination (btEcran 1,
// btImpressora 2, btPDF 3, btEmail 4, btExcel 5) and btCancelar (0, no
// output); the property Destino holds -100 until a button or closing the
// window sets it. Answers given in advance: `copies` and `destination`.
ConsoleWindowPtr MakeDestinationWindow(Console& console);

// "frmPedidos": the rows' control arrays (lblCampo, txtCampo, dtCampo,
// chkCampo, Combo, EscolhaMultipla, Lista; element 0 hidden) in the frame
// Frame, the buttons botao_ecran, Botao_Impressora, botao_conf, Botao_pdf
// and Botao_Sair in the frame FrameBotoes, and the property Mapa. `buttons`
// gives the handler of each button by name; a button without one is
// disabled, except Botao_Sair, which unloads the window. Date pickers start
// at today's date (from `clock`, else the machine's).
ConsoleWindowPtr MakePromptWindow(Console& console, std::map<std::string, ConsoleWindow::Handler> buttons,
                                  Clock* clock = nullptr);

}  // namespace tarvonel::console
