// The caller's windows on the console, built from their plans.
#pragma once

#include "backends/console/window.h"
#include "ui/caller_windows.h"

namespace tarvonel {
class Clock;
}

namespace tarvonel::console {

using ui::ButtonHandlers;
using ui::PickListQuery;

// The console's windows from the plans. The destination window takes the
// answers given in advance `copies` and `destination`. In the prompt window
// "?" on a text row with a pick list lists the query's values to pick from.
ConsoleWindowPtr MakeDestinationWindow(Console& console);
ConsoleWindowPtr MakePromptWindow(Console& console, ButtonHandlers buttons, Clock* clock = nullptr,
                                  PickListQuery pickList = {});

}  // namespace tarvonel::console
