// Text conversion for the program above the platform layer; see platform/ansi_text.h, where the
// conversion lives so that the platform layer's paths use the very same rules: record texts are
// ANSI (ToAnsi / FromAnsi), paths handed to the record engine and the platform layer UTF-8
// (ToUtf8 / FromUtf8).
#pragma once

#include "platform/ansi_text.h"
