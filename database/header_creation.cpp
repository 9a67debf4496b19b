#include "database/header_creation.h"

#include <algorithm>

#include "database/record_engine.h"

namespace {

FileIdIssuer& Issuer() {
  static FileIdIssuer issuer;
  return issuer;
}

// Invariant 7: the issuer the program sets keeps it (and saves MaxFileID); until one is set, a
// counter in memory does.
int32_t IssueFileId(int32_t highestInDatabase) {
  static int32_t lastInMemory = 0;
  const FileIdIssuer& issuer = Issuer();
  if (issuer) return issuer(highestInDatabase);
  lastInMemory = std::max(lastInMemory, highestInDatabase);
  return lastInMemory == INT32_MAX ? 0 : ++lastInMemory;
}

}  // namespace

void SetFileIdIssuer(FileIdIssuer issuer) { Issuer() = std::move(issuer); }

std::string StoredFilePath(const FileHeader& header) { return PathFromAnsi(header.OriginalPath()); }

IoError CreateHeader(const std::string& path, FileHeader& header, int32_t highestFileId,
                     const std::string& source) {
  // A new header starts from zero bytes, so that no text of an earlier record lingers after the
  // new fields' terminators and Reserved is zero.
  header.Clear();
  header.SetOriginalPath(path);
  header.SetFileExt(ExtensionOfPath(path));
  FileEntry entry;
  const IoError entryError = FileEntryOf(source.empty() ? StoredFilePath(header) : source, entry);
  if (entryError == IoError::None) {
    // AppendRecord sets FileSize again from the content and refuses what does not fit.
    header.SetFileSize(int32_t(std::clamp<int64_t>(entry.size, 0, kMaxContentSize)));
    header.SetFileDate(DateTimeText(entry.lastWrite));
  }
  header.SetStorageDate(DateTimeText(LocalClock()));
  header.SetFileID(IssueFileId(highestFileId));
  header.SetActiveFlag(1);
  header.SetDescription(DefaultDescription("." + header.FileExt()));
  return entryError;
}
