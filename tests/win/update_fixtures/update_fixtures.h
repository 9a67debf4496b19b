// The signed fixtures of the update tests (made by make_fixtures.sh at build time) and the
// test root that a test trusts, with its revocation list served, for its own duration. Test code
// only.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/gui_harness.h"
#include "tests/win/update_fixtures/revocation_list_server.h"
#include "update/update_config.h"

// The fixture folder as a Windows path. The build passes its own (Unix) path under Wine, where
// drive Z: is the Unix root.
inline std::wstring UpdateFixturePath(const std::wstring& name) {
  const wchar_t* folder = _wgetenv(L"QB_UPDATE_FIXTURES");
  if (!folder) {
    ADD_FAILURE() << "QB_UPDATE_FIXTURES is not set: run the test through ctest";
    return name;
  }
  std::wstring path = folder;
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path + L"\\" + name;
}

inline std::string UpdateFixtureBytes(const std::wstring& name) {
  std::string bytes = ReadFileBytes(UpdateFixturePath(name));
  EXPECT_FALSE(bytes.empty()) << "missing update fixture";
  return bytes;
}

// A fixture of one line of text, without its line end.
inline std::string UpdateFixtureLine(const std::wstring& name) {
  std::string line = UpdateFixtureBytes(name);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The loopback address at which the test root's certificates name its revocation list.
inline std::string RevocationListAddress() { return UpdateFixtureLine(L"revocation_address"); }

// Wine 8 keeps the revocation result of each certificate it checked in the prefix, under the
// certificate's serial number alone, and reads a revoked certificate's result back as good: a
// later check would not fetch the list again. The results are dropped before each test.
inline void ForgetCachedRevocationResults() {
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  if (!profile) return;
  const std::wstring folder =
      std::wstring(profile) + L"\\AppData\\LocalLow\\Microsoft\\CryptnetUrlCache\\Content\\";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A result this test program made itself is held open by Wine and stays; only the revoked
    // signer's check depends on the cache, and each program makes it once.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW((folder + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Adds the build's test root to the current user's root store and takes it out again, and serves
// the root's revocation list meanwhile, as a real root's is always served. The registry store
// itself is used, and closed after each change so that the change is written: Wine's system-store
// view does not persist a removal.
class TrustedTestRoot {
 public:
  TrustedTestRoot()
      : der_(UpdateFixtureBytes(L"test_root.cer")),
        revocationList_(RevocationListAddress(), UpdateFixtureBytes(L"root.crl")) {
    ForgetCachedRevocationResults();
    HCERTSTORE store = OpenRootStore();
    EXPECT_NE(store, nullptr);
    if (!store) return;
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, Der(), Size(),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        << "could not trust the test root";
    CertCloseStore(store, 0);
  }
  ~TrustedTestRoot() {
    HCERTSTORE store = OpenRootStore();
    if (!store) return;
    PCCERT_CONTEXT root = CertCreateCertificateContext(X509_ASN_ENCODING, Der(), Size());
    PCCERT_CONTEXT found = root ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                             CERT_FIND_EXISTING, root, nullptr)
                                : nullptr;
    if (found) EXPECT_TRUE(CertDeleteCertificateFromStore(found)) << "test root left trusted";
    if (root) CertFreeCertificateContext(root);
    CertCloseStore(store, 0);
  }
  TrustedTestRoot(const TrustedTestRoot&) = delete;
  TrustedTestRoot& operator=(const TrustedTestRoot&) = delete;

 private:
  static HCERTSTORE OpenRootStore() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                         L"Root");
  }
  const BYTE* Der() const { return reinterpret_cast<const BYTE*>(der_.data()); }
  DWORD Size() const { return static_cast<DWORD>(der_.size()); }

  std::string der_;
  RevocationListServer revocationList_;
};

inline constexpr wchar_t kTestPublisher[] = L"Quillbay Test Publisher";

// The key pin made for this build's certificate of a test signer (publisher.pin, other.pin,
// revoked.pin, unchecked.pin).
inline std::string TestKeyPin(const wchar_t* file) { return UpdateFixtureLine(file); }

// Whom the tests trust: the test publisher's name with the key of its certificate. The tests
// pass it where the program passes ShippedSigner(); no test key is ever built into the program.
inline CodeSigner TestSigner() { return {kTestPublisher, {TestKeyPin(L"publisher.pin")}}; }
