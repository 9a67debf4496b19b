// Values of a file in the system's profile format - "[section]" lines, each followed by its
// "key=value" lines - read and written by section and key, as the settings file holds them.
// Win32: the profile functions, with the system's own reading rules (and Wine's differences);
// elsewhere (the native build, the in-memory disk) the same format read and written whole through
// the file seam of platform/file.h, in the ANSI text of platform/ansi_text.h: sections and keys
// match in any letter case, a value loses its surrounding blanks and one pair of quotes around it.
#pragma once

#include <cstddef>
#include <string>

// The value of key in section, cut to most characters; defaultValue when the file, the section
// or the key is missing (a key with an empty value reads as empty).
std::wstring ProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* defaultValue, size_t most);

// Sets key in section to value (the key is added at its section's end, the section at the file's
// end, the file created when missing). Returns whether the file holds it.
bool SetProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                     const std::wstring& value);

// Makes the values set so far reach the file, out of any cache the system keeps of it.
void FlushProfileValues(const std::wstring& file);
