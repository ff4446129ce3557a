// A backend that includes only what it may.
#include "ui/control_model.h"
#include "backends/console/console.h"
