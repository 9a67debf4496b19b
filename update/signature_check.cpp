#include "update/signature_check.h"

#include <bcrypt.h>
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
  // An unknown revocation status was judged by TrustResultVerdict; a revoked one still fails.
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy,
                                          &status) &&
         status.dwError == ERROR_SUCCESS;
}

// The DLLs that fetch the revocation lists, loaded from the system folder before the chain asks
// for them: the system loads them on its own search otherwise, which under Wine passes over the
// process's restriction to the system folder, so that a wininet.dll planted beside the program
// would be loaded with a load order that prefers such DLLs. A module that is loaded already is
// taken as it is by every later load of that name.
void LoadFetchersFromTheSystemFolder() {
  for (const wchar_t* name : {L"cryptnet.dll", L"wininet.dll"}) {
    LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}

// The signer certificate's chain, built here with every certificate but the root checked for
// revocation, fetching the lists that the certificates name. Some implementations of
// WinVerifyTrust (Wine's) make no revocation check whatever they are asked, so the status is
// taken from this chain. The root is left out: it is trusted by being in the root store, and a
// list it signs itself cannot withdraw it.
class RevocationCheckedChain {
 public:
  explicit RevocationCheckedChain(const CERT_CONTEXT* certificate) {
    LoadFetchersFromTheSystemFolder();
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The certificates that came with the signature complete the chain.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr,
                                 &chain_)) {
      chain_ = nullptr;
    }
  }
  ~RevocationCheckedChain() {
    if (chain_) CertFreeCertificateChain(chain_);
  }
  RevocationCheckedChain(const RevocationCheckedChain&) = delete;
  RevocationCheckedChain& operator=(const RevocationCheckedChain&) = delete;

  SignatureVerdict Verdict() const {
    return chain_ ? RevocationVerdict(chain_->TrustStatus.dwErrorStatus)
                  : SignatureVerdict::Invalid;
  }

 private:
  const CERT_CHAIN_CONTEXT* chain_ = nullptr;
};

// One DER element: where its content starts and ends.
struct DerElement {
  size_t content = 0;
  size_t end = 0;
};

// The element that starts at data[at] with the given tag; false when there is none or its
// length does not fit in size.
bool ReadDerElement(const BYTE* data, size_t size, size_t at, BYTE tag, DerElement& element) {
  if (at + 2 > size || data[at] != tag) return false;
  size_t length = data[at + 1];
  size_t next = at + 2;
  if (length & 0x80) {
    const size_t octets = length & 0x7F;
    if (octets == 0 || octets > 4 || next + octets > size) return false;
    length = 0;
    for (size_t i = 0; i < octets; ++i) length = length << 8 | data[next++];
  }
  if (length > size - next) return false;
  element = {next, next + length};
  return true;
}

bool SkipDerElement(const BYTE* data, size_t size, size_t& at) {
  if (at + 1 > size) return false;
  DerElement element;
  if (!ReadDerElement(data, size, at, data[at], element)) return false;
  at = element.end;
  return true;
}

// Where the SubjectPublicKeyInfo lies in a certificate: Certificate is a SEQUENCE whose first
// element, the TBSCertificate SEQUENCE, holds an optional [0] version, then serial number,
// signature algorithm, issuer, validity and subject, then the SubjectPublicKeyInfo SEQUENCE.
bool FindPublicKeyInfo(const BYTE* data, size_t size, size_t& start, size_t& end) {
  constexpr BYTE kSequence = 0x30;
  constexpr BYTE kVersionTag = 0xA0;
  DerElement certificate, toBeSigned, keyInfo;
  if (!ReadDerElement(data, size, 0, kSequence, certificate) ||
      !ReadDerElement(data, certificate.end, certificate.content, kSequence, toBeSigned)) {
    return false;
  }
  size_t at = toBeSigned.content;
  if (at < toBeSigned.end && data[at] == kVersionTag && !SkipDerElement(data, toBeSigned.end, at)) {
    return false;
  }
  for (int field = 0; field < 5; ++field) {
    if (!SkipDerElement(data, toBeSigned.end, at)) return false;
  }
  if (!ReadDerElement(data, toBeSigned.end, at, kSequence, keyInfo)) return false;
  start = at;
  end = keyInfo.end;
  return true;
}

bool KeyIsPinned(const CERT_CONTEXT* certificate, const std::vector<std::string>& keys) {
  const std::string hash = PublicKeyHash(certificate->pbCertEncoded, certificate->cbCertEncoded);
  if (hash.empty()) return false;
  for (std::string key : keys) {
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (key == hash) return true;
  }
  return false;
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

SignatureVerdict TrustResultVerdict(LONG trustResult, DWORD chainErrorStatus) {
  if (chainErrorStatus & CERT_TRUST_IS_REVOKED) return SignatureVerdict::Invalid;
  if (trustResult == ERROR_SUCCESS) return SignatureVerdict::Valid;
  constexpr DWORD kUnknownRevocation =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const bool revocationUnknown = trustResult == CERT_E_REVOCATION_FAILURE ||
                                 trustResult == static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE) ||
                                 trustResult == static_cast<LONG>(CRYPT_E_NO_REVOCATION_CHECK);
  return revocationUnknown && (chainErrorStatus & ~kUnknownRevocation) == 0
             ? SignatureVerdict::RevocationUnknown
             : SignatureVerdict::Invalid;
}

SignatureVerdict RevocationVerdict(DWORD chainErrorStatus) {
  if (chainErrorStatus & CERT_TRUST_IS_REVOKED) return SignatureVerdict::Invalid;
  constexpr DWORD kUnknownRevocation =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  return chainErrorStatus & kUnknownRevocation ? SignatureVerdict::RevocationUnknown
                                               : SignatureVerdict::Valid;
}

std::string PublicKeyHash(const BYTE* certificate, size_t size) {
  size_t start = 0, end = 0;
  if (!certificate || !FindPublicKeyInfo(certificate, size, start, end)) return {};
  BYTE hash[32];
  DWORD hashSize = sizeof hash;
  if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate + start,
                             static_cast<DWORD>(end - start), hash, &hashSize) ||
      hashSize != sizeof hash) {
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : hash) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

SignatureVerdict CheckSignature(const std::wstring& path, HANDLE file, const CodeSigner& signer) {
  if (signer.name.empty() || signer.keys.empty()) return SignatureVerdict::Invalid;
  TrustVerification verification(path, file);
  const CRYPT_PROVIDER_SGNR* provider = verification.Signer();
  if (!provider || !provider->pChainContext) return SignatureVerdict::Invalid;
  const SignatureVerdict verdict =
      TrustResultVerdict(verification.Result(), provider->pChainContext->TrustStatus.dwErrorStatus);
  if (verdict == SignatureVerdict::Invalid || !ChainIsTrusted(provider->pChainContext)) {
    return SignatureVerdict::Invalid;
  }
  const CRYPT_PROVIDER_CERT* certificate =
      WTHelperGetProvCertFromChain(const_cast<CRYPT_PROVIDER_SGNR*>(provider), 0);
  if (!certificate || !certificate->pCert || SubjectName(certificate->pCert) != signer.name ||
      !KeyIsPinned(certificate->pCert, signer.keys)) {
    return SignatureVerdict::Invalid;
  }
  const SignatureVerdict revocation = RevocationCheckedChain(certificate->pCert).Verdict();
  if (revocation == SignatureVerdict::Invalid) return SignatureVerdict::Invalid;
  // Only a signature that is the publisher's in every other respect is told apart by an unknown
  // revocation status: the user is then asked to try again, not told that the file was bad.
  return revocation == SignatureVerdict::RevocationUnknown ? revocation : verdict;
}
