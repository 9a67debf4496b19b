// Text conversion for the Windows side of the program; see platform/win32/ansi_text.h, where the
// conversion lives so that the platform layer's paths use the very same rules.
#pragma once

#include "platform/win32/ansi_text.h"
