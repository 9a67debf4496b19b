#include "commands/seal_texts.h"

#include "commands/own_files.h"
#include "state/ansi_text.h"
#include "state/original_case.h"

std::wstring SealRecordLine(const FileHeader& header, int64_t headerAt) {
  return FromAnsi(FileNameOfPath(OriginalPathWithCapitals(header))) + L" (File ID " +
         std::to_wstring(header.FileID()) + L", byte offset " + FromAnsi(GroupedNumber(headerAt)) +
         L")";
}

std::wstring SealMismatchLines(const std::vector<SealMismatch>& mismatches) {
  std::wstring lines;
  for (const SealMismatch& mismatch : mismatches) {
    lines += L"\r\n" + SealRecordLine(mismatch.header, mismatch.headerAt) + L": " +
             (mismatch.state == SealState::ContentChanged
                  ? L"its content has changed since it was stored"
                  : L"its name, size, dates or File ID have changed since it was stored");
  }
  return lines;
}

std::wstring ContentWriteFailureText(const std::wstring& path, IoError error, int32_t id) {
  if (error != IoError::StoredCopyChanged) return WriteFailureText(path, error);
  return L"the stored copy (File ID " + std::to_wstring(id) +
         L") has changed since it was stored, so nothing was written; Verify Database names it, "
         L"and mends it from its backup copy where that copy has the stored content";
}
