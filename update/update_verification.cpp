/*
 * Decides whether a downloaded file may replace the program, and renames it through the handle
 * that was checked. VerifyUpdate hands that handle first to CheckSignature and then to
 * ReadVersionResource, which maps the file, copies its version resource into a buffer and reads
 * version and product name from the copy. The first failed step ends the check. RenameTo does not
 * ask for a verdict, so the caller must verify before renaming.
 */
#include "update/update_verification.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "update/signature_check.h"

namespace {

// Both mappings close when the scope ends.
class ImageView {
 public:
  explicit ImageView(HANDLE file) {
    // SEC_IMAGE lays the file out as the loader would, so the system's resource lookup works on
    // it, and refuses what is no valid executable image.
    mapping_.Reset(CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr));
    if (mapping_.IsValid()) view_ = MapViewOfFile(mapping_.Get(), FILE_MAP_READ, 0, 0, 0);
  }
  ~ImageView() {
    if (view_) UnmapViewOfFile(view_);
  }
  ImageView(const ImageView&) = delete;
  ImageView& operator=(const ImageView&) = delete;

  // The view's base address serves the resource functions as a module handle; null when either
  // mapping step failed.
  HMODULE Module() const { return static_cast<HMODULE>(view_); }

 private:
  ScopedHandle mapping_;
  void* view_ = nullptr;
};

// The version resource's bytes, with room behind them: VerQueryValueW expects the larger buffer
// that GetFileVersionInfoW would have made.
std::vector<BYTE> VersionBlock(HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (!data || size == 0) return {};
  std::vector<BYTE> block(size * 2, 0);
  std::copy_n(static_cast<const BYTE*>(data), size, block.begin());
  return block;
}

// Uses only the first listed language and code page. An empty result leaves the name unequal to
// any non-empty product.
std::wstring ProductNameOf(std::vector<BYTE>& block) {
  WORD* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < 2 * sizeof(WORD)) {
    return {};
  }
  // The key always has 36 characters and a terminator: 0x0409 and 0x04b0 give
  // \StringFileInfo\040904b0\ProductName.
  wchar_t key[64];
  wsprintfW(key, L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) || !value) {
    return {};
  }
  // Drops the terminating zero that length may count, which would otherwise make the comparison
  // with product fail.
  return std::wstring(value, wcsnlen(value, length));
}

}  // namespace

HeldUpdateFile::HeldUpdateFile(const std::wstring& path) : path_(path) {
  // Read sharing only: no one else may write, delete or rename the file while it is held.
  file_.Reset(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool HeldUpdateFile::RenameTo(const std::wstring& target) {
  if (!IsOpen()) return false;
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // An existing target makes the rename fail, so the old executable has to be moved aside first.
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!SetFileInformationByHandle(file_.Get(), FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  // Changed only after success, so Path() and Handle() keep naming the same file.
  path_ = target;
  return true;
}

FileVersion FileVersionOfNumber(double number) {
  // Rounded first because 1.085 has no exact binary form: 1085 gives major 1 and fraction 85,
  // hence 1.0.8.5.
  const double thousandths = std::nearbyint(number * 1000);
  // Written as a negation so that NaN also yields the zero version.
  if (!(thousandths > 0)) return {};
  const double major = std::floor(thousandths / 1000);
  const auto fraction = static_cast<int>(thousandths - major * 1000);
  FileVersion version;
  version.parts = {static_cast<uint16_t>(major > 0xFFFF ? 0xFFFF : major),
                   static_cast<uint16_t>(fraction / 100), static_cast<uint16_t>(fraction / 10 % 10),
                   static_cast<uint16_t>(fraction % 10)};
  return version;
}

VersionResource ReadVersionResource(const HeldUpdateFile& file) {
  VersionResource resource;
  if (!file.IsOpen()) return resource;
  ImageView image(file.Handle());
  if (!image.Module()) return resource;
  std::vector<BYTE> block = VersionBlock(image.Module());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (block.empty() ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
    return resource;
  }
  // Set before the name is read: a resource without a product name still counts as found.
  resource.found = true;
  resource.fileVersion.parts = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
  resource.productName = ProductNameOf(block);
  return resource;
}

UpdateVerdict VerifyUpdate(const HeldUpdateFile& file, const CodeSigner& signer,
                           const std::wstring& product, const FileVersion& running,
                           const FileVersion& announced) {
  if (!file.IsOpen()) return UpdateVerdict::NotOpen;
  // Comes before the resource is read, so a file with a bad signature is not mapped by ImageView.
  switch (CheckSignature(file.Path(), file.Handle(), signer)) {
    case SignatureVerdict::Valid:
      break;
    case SignatureVerdict::RevocationUnknown:
      return UpdateVerdict::RevocationUnknown;
    case SignatureVerdict::Invalid:
      return UpdateVerdict::BadSignature;
  }
  const VersionResource resource = ReadVersionResource(file);
  if (!resource.found || resource.productName != product) return UpdateVerdict::NotThisProduct;
  if (!(running < resource.fileVersion) || resource.fileVersion < announced) {
    return UpdateVerdict::NotNewer;
  }
  return UpdateVerdict::Accepted;
}
