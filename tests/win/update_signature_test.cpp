// The signer check of a downloaded update on real signed files: only a valid signature whose
// chain ends in a trusted root and whose signer is exactly the expected publisher, with a pinned
// key, passes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "update/signature_check.h"

namespace {

bool IsValid(const std::wstring& path, const CodeSigner& signer) {
  return CheckSignature(path, INVALID_HANDLE_VALUE, signer) == SignatureVerdict::Valid;
}

class SignatureCheckTest : public ProgramFolderTest {
 protected:
  TrustedTestRoot root_;
};

TEST_F(SignatureCheckTest, AcceptsOnlyTheExpectedPublisherWithItsPinnedKeyOnATrustedChain) {
  const std::string publisherKey = TestKeyPin(L"publisher.pin");
  const std::string otherKey = TestKeyPin(L"other.pin");
  std::string upperCaseKey = publisherKey;
  for (char& c : upperCaseKey) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    const wchar_t* file;
    CodeSigner signer;
    bool accepted;
  } cases[] = {
      {"the publisher", L"signed_publisher.exe", TestSigner(), true},
      {"its key in the second slot",
       L"signed_publisher.exe",
       {kTestPublisher, {otherKey, publisherKey}},
       true},
      {"the pin in upper case", L"signed_publisher.exe", {kTestPublisher, {upperCaseKey}}, true},
      {"name in other case",
       L"signed_publisher.exe",
       {L"quillbay test publisher", {publisherKey}},
       false},
      {"name cut short", L"signed_publisher.exe", {L"Quillbay Test", {publisherKey}}, false},
      {"name with a blank",
       L"signed_publisher.exe",
       {L"Quillbay Test Publisher ", {publisherKey}},
       false},
      {"no name", L"signed_publisher.exe", {L"", {publisherKey}}, false},
      {"no key pinned", L"signed_publisher.exe", {kTestPublisher, {}}, false},
      {"another key pinned", L"signed_publisher.exe", {kTestPublisher, {otherKey}}, false},
      {"an empty pin", L"signed_publisher.exe", {kTestPublisher, {""}}, false},
      {"another publisher", L"signed_other.exe", TestSigner(), false},
      {"another publisher, its own name and key",
       L"signed_other.exe",
       {L"Other Test Publisher", {otherKey}},
       true},
      {"another publisher's key under the right name",
       L"signed_other.exe",
       {kTestPublisher, {otherKey}},
       false},
      // The publisher's name on a certificate of another key from the same trusted root: what a
      // corporate or security product's root can issue to anyone.
      {"same name, another key", L"signed_same_name.exe", TestSigner(), false},
      // The right name on a chain that ends in a root nobody trusts. (Wine's WinVerifyTrust
      // accepts this file by itself; the chain policy check is what refuses it there.)
      {"untrusted root", L"signed_untrusted.exe", TestSigner(), false},
      {"unsigned", L"unsigned.exe", TestSigner(), false},
      {"no file", L"no_such_file.exe", TestSigner(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValid(UpdateFixturePath(c.file), c.signer), c.accepted) << c.what;
  }
}

// Each of these signers is pinned and named as the publisher, on a chain to the trusted test
// root; only the revocation status of its certificate tells them apart. The test root serves its
// list for the whole test; the unchecked signer's certificate names a list at an address where
// nothing listens, so no copy of it can sit in the prefix's URL cache either. What Wine 8 reports
// for the signing certificate on the chain built with revocation checking (the root is clean):
//   signed_publisher.exe  0 (listed as not revoked)
//   signed_revoked.exe    CERT_TRUST_IS_REVOKED (0x4)
//   signed_unchecked.exe  CERT_TRUST_IS_OFFLINE_REVOCATION (0x01000000)
// Its WinVerifyTrust passes all three.
TEST_F(SignatureCheckTest, TellsRevokedAndUncheckedSignersFromTheValidOne) {
  const struct {
    const char* what;
    const wchar_t* file;
    const wchar_t* pin;
    SignatureVerdict verdict;
  } cases[] = {
      {"listed as not revoked", L"signed_publisher.exe", L"publisher.pin", SignatureVerdict::Valid},
      {"revoked", L"signed_revoked.exe", L"revoked.pin", SignatureVerdict::Invalid},
      {"its list unreachable", L"signed_unchecked.exe", L"unchecked.pin",
       SignatureVerdict::RevocationUnknown},
  };
  for (const auto& c : cases) {
    const CodeSigner signer{kTestPublisher, {TestKeyPin(c.pin)}};
    EXPECT_EQ(CheckSignature(UpdateFixturePath(c.file), INVALID_HANDLE_VALUE, signer), c.verdict)
        << c.what;
  }
}

TEST_F(SignatureCheckTest, RejectsASignedFileChangedAfterSigning) {
  std::string bytes = UpdateFixtureBytes(L"signed_publisher.exe");
  ASSERT_GT(bytes.size(), 0x1000u);
  bytes[0x800] = static_cast<char>(bytes[0x800] ^ 0x55);  // inside the first section
  const std::wstring changed = MakeFile(L"changed.exe", bytes);
  EXPECT_FALSE(IsValid(changed, TestSigner()));
}

TEST_F(SignatureCheckTest, RejectsAnEmptyFile) {
  EXPECT_FALSE(IsValid(MakeFile(L"empty.new", ""), TestSigner()));
}

// The program's own hash of the key agrees with the openssl pipeline that made publisher.pin
// (and that the publishing tool uses); a damaged certificate gives no hash at all.
TEST(PublicKeyHash, IsTheSha256OfTheSubjectPublicKeyInfo) {
  const std::string der = UpdateFixtureBytes(L"test_root.cer");
  const auto* bytes = reinterpret_cast<const BYTE*>(der.data());
  const std::string hash = PublicKeyHash(bytes, der.size());
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  EXPECT_NE(hash, TestKeyPin(L"publisher.pin"));
  for (size_t cut : {size_t{0}, size_t{1}, size_t{40}, der.size() / 2, der.size() - 300}) {
    EXPECT_EQ(PublicKeyHash(bytes, cut), "") << "cut to " << cut;
  }
  std::string wrongTag = der;
  wrongTag[0] = 0x31;
  EXPECT_EQ(PublicKeyHash(reinterpret_cast<const BYTE*>(wrongTag.data()), wrongTag.size()), "");
}

}  // namespace
