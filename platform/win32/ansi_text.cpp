#include "platform/ansi_text.h"

#include <windows.h>

namespace {

std::string Narrow(UINT codePage, DWORD flags, std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), length, result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring Widen(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), length, result.data(), size);
  return result;
}

}  // namespace

// No best-fit mapping: a character the code page lacks becomes the default character ("?")
// rather than a look-alike that could name a different file.
std::string ToAnsi(std::wstring_view text) { return Narrow(CP_ACP, WC_NO_BEST_FIT_CHARS, text); }

std::wstring FromAnsi(std::string_view text) { return Widen(CP_ACP, 0, text); }

bool FitsAnsiCodePage(std::wstring_view text) { return FromAnsi(ToAnsi(text)) == text; }

// With the error flags a conversion that is not exact fails (size 0), which gives the empty text.
std::string ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, WC_ERR_INVALID_CHARS, text); }

std::wstring FromUtf8(std::string_view text) { return Widen(CP_UTF8, MB_ERR_INVALID_CHARS, text); }

std::wstring LowerCase(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

void LowerCaseAnsi(std::string& text) {
  if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
}

std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

bool IsAnsiLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE; }
