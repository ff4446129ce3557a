// Result and EnumResult are published to clients of the library.
#pragma once

#include "tarvonel/result.h"
