// What makes a signed file an acceptable update, on real signed stand-in programs: the
// publisher's signature, the product named by the version resource, a version newer than the
// running one and not older than the one announced; the file held so that it cannot be changed
// or renamed by anyone else; and the decision on revocation results that Wine cannot produce.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "state/ansi_text.h"
#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/update_fixtures.h"
#include "update/signature_check.h"
#include "update/update_check.h"
#include "update/update_verification.h"

namespace {

FileVersion Version(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  FileVersion version;
  version.parts = {a, b, c, d};
  return version;
}

class UpdateVerificationTest : public ProgramFolderTest {
 protected:
  // A copy in the test's folder: holding a shared fixture would lock it for the other tests.
  std::wstring CopyOf(const wchar_t* fixture) {
    const std::string bytes = ReadFileBytes(UpdateFixturePath(fixture));
    return bytes.empty() ? Folder() + L"\\missing.exe" : MakeFile(fixture, bytes);
  }

  TrustedTestRoot root_;
};

TEST(FileVersionOfNumber, PutsTheThreeDecimalPlacesIntoTheLastThreeParts) {
  const struct {
    double number;
    FileVersion version;
  } cases[] = {
      {1.09, Version(1, 0, 9, 0)},    {1.10, Version(1, 1, 0, 0)}, {1.085, Version(1, 0, 8, 5)},
      {2, Version(2, 0, 0, 0)},       {0, Version(0, 0, 0, 0)},    {1.0851, Version(1, 0, 8, 5)},
      {12.999, Version(12, 9, 9, 9)},
  };
  for (const auto& c : cases) EXPECT_EQ(FileVersionOfNumber(c.number), c.version) << c.number;
  EXPECT_LT(FileVersionOfNumber(1.09), FileVersionOfNumber(1.1));
  EXPECT_LT(FileVersionOfNumber(1.085), FileVersionOfNumber(1.09));
}

TEST_F(UpdateVerificationTest, AcceptsOnlyANewerQuillbaySignedByThePublisher) {
  const FileVersion running = Version(1, 0, 9, 0);
  const struct {
    const wchar_t* file;
    FileVersion announced;
    UpdateVerdict verdict;
  } cases[] = {
      {L"signed_publisher.exe", Version(1, 1, 0, 0), UpdateVerdict::Accepted},
      {L"signed_publisher.exe", FileVersion{}, UpdateVerdict::Accepted},
      // The server offered 1.20 but sends 1.10: an older file than the one announced.
      {L"signed_publisher.exe", Version(1, 2, 0, 0), UpdateVerdict::NotNewer},
      {L"signed_older.exe", FileVersion{}, UpdateVerdict::NotNewer},
      {L"signed_same.exe", FileVersion{}, UpdateVerdict::NotNewer},
      {L"signed_foreign.exe", FileVersion{}, UpdateVerdict::NotThisProduct},
      {L"signed_other.exe", FileVersion{}, UpdateVerdict::BadSignature},
      {L"signed_same_name.exe", FileVersion{}, UpdateVerdict::BadSignature},
      {L"signed_untrusted.exe", FileVersion{}, UpdateVerdict::BadSignature},
      {L"unsigned.exe", FileVersion{}, UpdateVerdict::BadSignature},
      {L"no_such_file.exe", FileVersion{}, UpdateVerdict::NotOpen},
  };
  for (const auto& c : cases) {
    const HeldUpdateFile held(CopyOf(c.file));
    EXPECT_EQ(VerifyUpdate(held, TestSigner(), L"Quillbay", running, c.announced), c.verdict)
        << ToAnsi(c.file);
  }
}

TEST_F(UpdateVerificationTest, ReadsTheVersionResourceThroughTheHeldFile) {
  const HeldUpdateFile held(CopyOf(L"signed_foreign.exe"));
  const VersionResource resource = ReadVersionResource(held);
  EXPECT_TRUE(resource.found);
  EXPECT_EQ(resource.productName, L"Other Tool");
  EXPECT_EQ(resource.fileVersion, Version(1, 1, 0, 0));

  const HeldUpdateFile text(MakeFile(L"text.new", std::string(5000, 'x')));
  EXPECT_FALSE(ReadVersionResource(text).found) << "no executable image";
}

TEST_F(UpdateVerificationTest, AHeldFileCannotBeWrittenRenamedOrDeletedAndRenamesAsAWhole) {
  const std::string update = UpdateFixtureBytes(L"signed_publisher.exe");
  const std::wstring path = MakeFile(L"Tool.new", update);
  HeldUpdateFile held(path);
  ASSERT_TRUE(held.IsOpen());

  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing while held";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(MoveFileExW(path.c_str(), (Folder() + L"\\elsewhere.new").c_str(), 0));
  EXPECT_FALSE(DeleteFileW(path.c_str()));

  const std::wstring target = Folder() + L"\\Tool.exe";
  ASSERT_TRUE(held.RenameTo(target));
  EXPECT_EQ(held.Path(), target);
  held.Release();
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(ReadFileBytes(target) == update);
}

// Wine's WinVerifyTrust (Wine 8) makes no revocation check whatever the request says: a
// certificate revoked by the list at its own distribution point still passes there, and no list
// is fetched. The signer's chain is therefore checked again by the program itself (see
// update_signature_test); these tests show what the program asks WinVerifyTrust for, and what it
// does with each answer that Windows can give.
TEST(SignatureTrustRequest, AsksForRevocationOfTheWholeChainWithTheNetworkAllowed) {
  WINTRUST_FILE_INFO file{};
  const WINTRUST_DATA request = SignatureTrustRequest(file);
  EXPECT_EQ(request.fdwRevocationChecks, static_cast<DWORD>(WTD_REVOKE_WHOLECHAIN));
  EXPECT_TRUE(request.dwProvFlags & WTD_REVOCATION_CHECK_CHAIN);
  EXPECT_FALSE(request.dwProvFlags & (WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL |
                                      WTD_REVOCATION_CHECK_END_CERT))
      << "revocation limited or off";
  EXPECT_EQ(request.dwUIChoice, static_cast<DWORD>(WTD_UI_NONE));
  EXPECT_EQ(request.pFile, &file);
}

// An unknown status is no pass: whoever serves the update can also keep the revocation lists
// from arriving.
TEST(TrustResultVerdict, FailsRevokedCertificatesAndTellsAnUnknownRevocationStatusApart) {
  const struct {
    const char* what;
    LONG result;
    DWORD chainStatus;
    SignatureVerdict verdict;
  } cases[] = {
      {"valid", ERROR_SUCCESS, 0, SignatureVerdict::Valid},
      {"revoked", static_cast<LONG>(CRYPT_E_REVOKED), CERT_TRUST_IS_REVOKED,
       SignatureVerdict::Invalid},
      {"revoked, also offline", CERT_E_REVOCATION_FAILURE,
       CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_OFFLINE_REVOCATION, SignatureVerdict::Invalid},
      {"revocation server unreachable", CERT_E_REVOCATION_FAILURE,
       CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION,
       SignatureVerdict::RevocationUnknown},
      {"offline", static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE), CERT_TRUST_IS_OFFLINE_REVOCATION,
       SignatureVerdict::RevocationUnknown},
      {"no revocation address", static_cast<LONG>(CRYPT_E_NO_REVOCATION_CHECK),
       CERT_TRUST_REVOCATION_STATUS_UNKNOWN, SignatureVerdict::RevocationUnknown},
      {"unknown revocation and an untrusted root", CERT_E_REVOCATION_FAILURE,
       CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_UNTRUSTED_ROOT,
       SignatureVerdict::Invalid},
      {"unknown revocation and expired", CERT_E_REVOCATION_FAILURE,
       CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_NOT_TIME_VALID,
       SignatureVerdict::Invalid},
      {"bad digest", static_cast<LONG>(TRUST_E_BAD_DIGEST), 0, SignatureVerdict::Invalid},
      {"no signature", static_cast<LONG>(TRUST_E_NOSIGNATURE), 0, SignatureVerdict::Invalid},
      {"untrusted root", CERT_E_UNTRUSTEDROOT, CERT_TRUST_IS_UNTRUSTED_ROOT,
       SignatureVerdict::Invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrustResultVerdict(c.result, c.chainStatus), c.verdict) << c.what;
  }
}

// The status bits of a chain built with revocation checking, as Wine 8 and Windows set them.
TEST(RevocationVerdict, FailsRevokedCertificatesAndTellsAnUnknownStatusApart) {
  const struct {
    const char* what;
    DWORD chainStatus;
    SignatureVerdict verdict;
  } cases[] = {
      {"listed as not revoked", 0, SignatureVerdict::Valid},
      {"revoked", CERT_TRUST_IS_REVOKED, SignatureVerdict::Invalid},
      {"revoked, another list offline", CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_OFFLINE_REVOCATION,
       SignatureVerdict::Invalid},
      {"list unreachable", CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_REVOCATION_STATUS_UNKNOWN,
       SignatureVerdict::RevocationUnknown},
      {"no list named", CERT_TRUST_REVOCATION_STATUS_UNKNOWN, SignatureVerdict::RevocationUnknown},
      {"offline", CERT_TRUST_IS_OFFLINE_REVOCATION, SignatureVerdict::RevocationUnknown},
      // Judged by the chain policy, not here.
      {"untrusted root", CERT_TRUST_IS_UNTRUSTED_ROOT, SignatureVerdict::Valid},
  };
  for (const auto& c : cases) EXPECT_EQ(RevocationVerdict(c.chainStatus), c.verdict) << c.what;
}

// The user is told apart why: a certificate that could not be checked asks for another try.
TEST(DownloadRefusalText, NamesTheUncheckedCertificate) {
  EXPECT_STREQ(DownloadRefusalText(UpdateVerdict::RevocationUnknown),
               L"Download of updated version failed: the publisher's certificate could not be "
               L"checked; try again later.");
  for (UpdateVerdict verdict : {UpdateVerdict::BadSignature, UpdateVerdict::NotOpen,
                                UpdateVerdict::NotThisProduct, UpdateVerdict::NotNewer}) {
    EXPECT_STREQ(DownloadRefusalText(verdict), L"Download of updated version failed!");
  }
}

}  // namespace
