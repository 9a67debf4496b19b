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

IoError CreateHeader(const std::string& path, int32_t highestFileId, const std::string& source) {
  // A new header starts from zero bytes, so that no text of an earlier record lingers after the
  // new fields' terminators and Reserved is zero.
  CurrentHeader.Clear();
  CurrentHeader.SetOriginalPath(path);
  CurrentHeader.SetFileExt(ExtensionOfPath(path));
  FileEntry entry;
  const IoError entryError =
      FileEntryOf(source.empty() ? StoredFilePath(CurrentHeader) : source, entry);
  if (entryError == IoError::None) {
    // AppendRecord sets FileSize again from the content and refuses what does not fit.
    CurrentHeader.SetFileSize(int32_t(std::clamp<int64_t>(entry.size, 0, kMaxContentSize)));
    CurrentHeader.SetFileDate(DateTimeText(entry.lastWrite));
  }
  CurrentHeader.SetStorageDate(DateTimeText(LocalClock()));
  CurrentHeader.SetFileID(IssueFileId(highestFileId));
  CurrentHeader.SetActiveFlag(1);
  CurrentHeader.SetDescription(DefaultDescription("." + CurrentHeader.FileExt()));
  return entryError;
}
