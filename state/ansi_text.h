// Text conversion for the Windows side of the program; see platform/win32/ansi_text.h, where the
// conversion lives so that the platform layer's paths use the very same rules: record texts are
// ANSI (ToAnsi / FromAnsi), paths handed to the record engine and the platform layer UTF-8
// (ToUtf8 / FromUtf8).
#pragma once

#include "platform/win32/ansi_text.h"
