// The UTF-8 conversions of the platform layer, the same on every build: exact in both directions,
// and the empty text for anything that is not exactly UTF-8 or not a character, so that a path
// never turns into a look-alike that names another file.
#include <gtest/gtest.h>

#include <string>

#include "platform/ansi_text.h"

namespace {

TEST(TextConversionTest, Utf8RoundTripsEveryCharacter) {
  const std::string texts[] = {"plain", "h\xC3\xA9llo", "\xE4\xB8\x80\xE4\xBA\x8C",
                               "\xF0\x9F\x98\x80 face", ""};
  for (const std::string& text : texts) EXPECT_EQ(ToUtf8(FromUtf8(text)), text) << text;
}

TEST(TextConversionTest, TextThatIsNotExactlyUtf8ConvertsToNothing) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a lone continuation byte", "a\x80"},
      {"a cut sequence", "a\xE4\xB8"},
      {"an overlong slash", "\xC0\xAF"},
      {"an encoded surrogate", "\xED\xA0\x80"},
      {"past the last character", "\xF4\x90\x80\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.bytes), L"") << c.what;
  EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "") << "an unpaired surrogate";
}

TEST(TextConversionTest, LowerCaseLowersLatinLettersOnly) {
  EXPECT_EQ(LowerCase(L"C:\\Docs\\R\u00C9PORT.TXT"), L"c:\\docs\\r\u00E9port.txt");
  EXPECT_EQ(LowerCase(L"\u00D7 1-2_3"), L"\u00D7 1-2_3");
}

}  // namespace
