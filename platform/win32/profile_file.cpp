// The profile functions, which keep the file's format and reading rules their own way.
#include "platform/profile_file.h"

#include <windows.h>

#include <vector>

std::wstring ProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* defaultValue, size_t most) {
  // One extra element holds the terminator, so a longer value is cut to most characters: with most
  // 3, "abcde" gives "abc".
  std::vector<wchar_t> buffer(most + 1, L'\0');
  GetPrivateProfileStringW(section, key, defaultValue, buffer.data(), DWORD(buffer.size()),
                           file.c_str());
  return buffer.data();
}

bool SetProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                     const std::wstring& value) {
  // An empty value is stored as empty; only a null pointer would delete the key.
  return WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != FALSE;
}

void FlushProfileValues(const std::wstring& file) {
  // All three null arguments ask Windows to flush its cached copy of the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
}
