// The signed fixtures of the update tests (made by make_fixtures.sh at build time) and the
// test root that a test trusts for its own duration. Test code only.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/gui_harness.h"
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

// Adds the build's test root to the current user's root store and takes it out again. The
// registry store itself is used, and closed after each change so that the change is written:
// Wine's system-store view does not persist a removal.
class TrustedTestRoot {
 public:
  TrustedTestRoot() : der_(UpdateFixtureBytes(L"test_root.cer")) {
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
};

inline constexpr wchar_t kTestPublisher[] = L"Quillbay Test Publisher";

// The key pin made for this build's certificate of a test signer (publisher.pin, other.pin).
inline std::string TestKeyPin(const wchar_t* file) {
  std::string pin = UpdateFixtureBytes(file);
  while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
  return pin;
}

// Whom the tests trust: the test publisher's name with the key of its certificate. The tests
// pass it where the program passes ShippedSigner(); no test key is ever built into the program.
inline CodeSigner TestSigner() { return {kTestPublisher, {TestKeyPin(L"publisher.pin")}}; }
