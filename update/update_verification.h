// What makes a downloaded file an acceptable update: the publisher's valid signature, and a
// version resource that names this product with a file version newer than the running program's.
// The file is held open while it is checked, so that what was checked is what gets installed.
// It never starts, changes or deletes a file.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/scoped_handles.h"
#include "update/update_config.h"

// A downloaded update, open for reading and renaming by this process alone: nobody else can
// write, replace, rename or delete it while it is held.
class HeldUpdateFile {
 public:
  explicit HeldUpdateFile(const std::wstring& path);

  bool IsOpen() const { return file_.IsValid(); }
  HANDLE Handle() const { return file_.Get(); }
  const std::wstring& Path() const { return path_; }

  // Gives the held file (the very file that was checked, not whatever its name now leads to) the
  // full path target, which must not exist. False when it cannot.
  bool RenameTo(const std::wstring& target);

  // Closes the file; it can then be deleted.
  void Release() { file_.Reset(nullptr); }

 private:
  std::wstring path_;
  ScopedHandle file_;
};

// A four-part file version, compared part by part from the first. The program's version numbers
// have at most three decimal places and map to it as the major number followed by the three
// decimal digits: "1.09" is 1.0.9.0, "1.10" is 1.1.0.0, "1.085" is 1.0.8.5.
struct FileVersion {
  std::array<uint16_t, 4> parts{};
  bool operator<(const FileVersion& other) const { return parts < other.parts; }
  bool operator==(const FileVersion& other) const { return parts == other.parts; }
};

// The version number (as LeadingNumber reads it) as a file version; the fourth decimal place
// and beyond are rounded.
FileVersion FileVersionOfNumber(double number);

// The version resource of an executable: its product name and fixed file version.
struct VersionResource {
  bool found = false;
  std::wstring productName;
  FileVersion fileVersion;
};

// Reads the version resource through the held handle. found is false when the file is no
// executable image or has no version resource.
VersionResource ReadVersionResource(const HeldUpdateFile& file);

// Why a file is or is not an acceptable update.
enum class UpdateVerdict {
  Accepted,
  NotOpen,
  BadSignature,
  RevocationUnknown,  // signed by signer, but its certificates' revocation could not be checked
  NotThisProduct,
  NotNewer,
};

// Checks the held file: signed by signer (CheckSignature), its version resource naming product,
// and a file version newer than running and not older than announced (the version that the
// server's version reply offered; a zero version asks nothing).
UpdateVerdict VerifyUpdate(const HeldUpdateFile& file, const CodeSigner& signer,
                           const std::wstring& product, const FileVersion& running,
                           const FileVersion& announced);
