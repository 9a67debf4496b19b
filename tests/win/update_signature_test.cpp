// The signer check of a downloaded update on real signed files: only a valid signature whose
// chain ends in a trusted root and whose signer is exactly the expected publisher passes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "update/signature_check.h"

namespace {

struct SignatureCase {
  const wchar_t* file;
  const wchar_t* publisher;
  bool accepted;
};

class SignatureCheckTest : public ProgramFolderTest {
 protected:
  TrustedTestRoot root_;
};

TEST_F(SignatureCheckTest, AcceptsOnlyTheExpectedPublisherOnATrustedChain) {
  const SignatureCase cases[] = {
      {L"signed_publisher.exe", kTestPublisher, true},
      {L"signed_publisher.exe", L"quillbay test publisher", false},
      {L"signed_publisher.exe", L"Quillbay Test", false},
      {L"signed_publisher.exe", L"Quillbay Test Publisher ", false},
      {L"signed_publisher.exe", L"", false},
      {L"signed_other.exe", kTestPublisher, false},
      {L"signed_other.exe", L"Other Test Publisher", true},
      // The right name on a chain that ends in a root nobody trusts. (Wine's WinVerifyTrust
      // accepts this file by itself; the chain policy check is what refuses it there.)
      {L"signed_untrusted.exe", kTestPublisher, false},
      {L"unsigned.exe", kTestPublisher, false},
      {L"no_such_file.exe", kTestPublisher, false},
  };
  for (const SignatureCase& c : cases) {
    EXPECT_EQ(IsSignedBy(UpdateFixturePath(c.file), INVALID_HANDLE_VALUE, c.publisher), c.accepted)
        << ToAnsi(c.file) << " for \"" << ToAnsi(c.publisher) << "\"";
  }
}

TEST_F(SignatureCheckTest, RejectsASignedFileChangedAfterSigning) {
  std::string bytes = UpdateFixtureBytes(L"signed_publisher.exe");
  ASSERT_GT(bytes.size(), 0x1000u);
  bytes[0x800] = static_cast<char>(bytes[0x800] ^ 0x55);  // inside the first section
  const std::wstring changed = MakeFile(L"changed.exe", bytes);
  EXPECT_FALSE(IsSignedBy(changed, INVALID_HANDLE_VALUE, kTestPublisher));
}

TEST_F(SignatureCheckTest, RejectsAnEmptyFile) {
  EXPECT_FALSE(IsSignedBy(MakeFile(L"empty.new", ""), INVALID_HANDLE_VALUE, kTestPublisher));
}

}  // namespace
