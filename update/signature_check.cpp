#include "update/signature_check.h"

#include <softpub.h>
#include <wincrypt.h>

namespace {

// The state of one WinVerifyTrust verification, closed again when the scope ends.
class TrustVerification {
 public:
  TrustVerification(const std::wstring& path, HANDLE file) {
    file_.cbStruct = sizeof file_;
    file_.pcwszFilePath = path.c_str();
    file_.hFile = file == INVALID_HANDLE_VALUE ? nullptr : file;
    data_ = SignatureTrustRequest(file_);
    result_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  ~TrustVerification() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  TrustVerification(const TrustVerification&) = delete;
  TrustVerification& operator=(const TrustVerification&) = delete;

  LONG Result() const { return result_; }

  // The signer that was verified, or null.
  CRYPT_PROVIDER_SGNR* Signer() const {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file_{};
  WINTRUST_DATA data_{};
  LONG result_ = TRUST_E_NOSIGNATURE;
};

// WinVerifyTrust already applies this policy on Windows. Some implementations of it (Wine's)
// accept a chain that ends in an untrusted root, so the signer's chain is held to the policy
// here as well.
bool ChainIsTrusted(const CERT_CHAIN_CONTEXT* chain) {
  if (!chain) return false;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  // An unknown revocation status was judged by TrustResultAccepted; a revoked one still fails.
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy,
                                          &status) &&
         status.dwError == ERROR_SUCCESS;
}

std::wstring SubjectName(const CERT_CONTEXT* certificate) {
  const DWORD size =
      CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  std::wstring name(size, L'\0');
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  name.resize(size > 0 ? size - 1 : 0);
  return name;
}

}  // namespace

WINTRUST_DATA SignatureTrustRequest(WINTRUST_FILE_INFO& file) {
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  return data;
}

bool TrustResultAccepted(LONG trustResult, DWORD chainErrorStatus) {
  if (chainErrorStatus & CERT_TRUST_IS_REVOKED) return false;
  if (trustResult == ERROR_SUCCESS) return true;
  constexpr DWORD kUnknownRevocation =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const bool revocationUnknown = trustResult == CERT_E_REVOCATION_FAILURE ||
                                 trustResult == static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE) ||
                                 trustResult == static_cast<LONG>(CRYPT_E_NO_REVOCATION_CHECK);
  return revocationUnknown && (chainErrorStatus & ~kUnknownRevocation) == 0;
}

bool IsSignedBy(const std::wstring& path, HANDLE file, const std::wstring& publisher) {
  if (publisher.empty()) return false;
  TrustVerification verification(path, file);
  const CRYPT_PROVIDER_SGNR* signer = verification.Signer();
  if (!signer || !signer->pChainContext) return false;
  if (!TrustResultAccepted(verification.Result(),
                           signer->pChainContext->TrustStatus.dwErrorStatus) ||
      !ChainIsTrusted(signer->pChainContext)) {
    return false;
  }
  const CRYPT_PROVIDER_CERT* certificate =
      WTHelperGetProvCertFromChain(const_cast<CRYPT_PROVIDER_SGNR*>(signer), 0);
  return certificate && certificate->pCert && SubjectName(certificate->pCert) == publisher;
}
