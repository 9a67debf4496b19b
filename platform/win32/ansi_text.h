// The one place where text crosses between ANSI bytes (the database file, platform paths) and
// UTF-16 (everything handed to Win32). Both directions use the active ANSI code page; characters
// the code page lacks become its default character ("?").
#pragma once

#include <string>
#include <string_view>

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

// Lower-cases with the system's rules (CharLowerBuffW), as every stored path is.
std::wstring LowerCase(std::wstring text);
