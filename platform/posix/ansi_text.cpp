// The native build's text conversions (platform/ansi_text.h). Its ANSI code page is Latin-1: byte n
// is the character U+00nn, and a character above U+00FF has no byte ("?"). Lower-casing follows
// the system's rule for the letters of that range (A-Z, and U+00C0-U+00DE but U+00D7, and back for
// upper-casing); there are no double-byte characters; wchar_t is
// 32 bits wide here, so a character is one unit and a surrogate is no character.
#include "platform/ansi_text.h"

#include <cstdint>

namespace {

constexpr wchar_t kLatin1Last = 0xFF;

bool IsCharacter(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

wchar_t LowerLatin1(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

wchar_t UpperLatin1(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}

}  // namespace

std::string ToAnsi(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (wchar_t c : text) result += c >= 0 && c <= kLatin1Last ? static_cast<char>(c) : '?';
  return result;
}

std::wstring FromAnsi(std::string_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (char c : text) result += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return result;
}

bool FitsAnsiCodePage(std::wstring_view text) { return FromAnsi(ToAnsi(text)) == text; }

std::string ToUtf8(std::wstring_view text) {
  std::string result;
  for (wchar_t wide : text) {
    const uint32_t c = static_cast<uint32_t>(wide);
    if (!IsCharacter(c)) return std::string();
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      result += static_cast<char>(0xE0 | (c >> 12));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (c >> 18));
      result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring result;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return std::wstring();
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::wstring();
      c = (c << 6) | (next & 0x3F);
    }
    // An overlong form would let two byte strings name the same character.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!IsCharacter(c) || c < kSmallest[length]) return std::wstring();
    result += static_cast<wchar_t>(c);
    i += length;
  }
  return result;
}

std::wstring LowerCase(std::wstring text) {
  for (wchar_t& c : text) c = LowerLatin1(c);
  return text;
}

std::wstring UpperCase(std::wstring text) {
  for (wchar_t& c : text) c = UpperLatin1(c);
  return text;
}

bool IsAnsiLeadByte(char) { return false; }

void LowerCaseAnsi(std::string& text) {
  for (char& c : text) c = static_cast<char>(LowerLatin1(static_cast<unsigned char>(c)));
}
