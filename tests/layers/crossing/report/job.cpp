#include "backends/profile/ini_text.h"
#include "platform/forms.h"
