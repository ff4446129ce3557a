#include "backends/console/window.h"
#include "ui/control_model.h"
