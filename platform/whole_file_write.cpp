/*
 * Puts new content in a temporary, flushes and closes it, and only then moves it to the target's
 * name. WriteTemporary runs the caller's steps in turn, skipping the rest once one fails, and
 * reports whether it created the file; WriteWholeThenReplace bases its cleanup on that.
 */
#include "platform/whole_file_write.h"

namespace {

IoError Replace(const std::string& from, const std::string& to, TargetReplacement replacement) {
  switch (replacement) {
    case TargetReplacement::KeepingIdentity:
      return ReplaceDiskFileKeepingIdentity(from, to);
    case TargetReplacement::ToFreeName:
      return MoveDiskFileToFreeName(from, to);
    case TargetReplacement::Rename:
      break;
  }
  return ReplaceDiskFile(from, to);
}

// Everything up to the replacement; the temporary is closed again whatever happens. created
// tells whether the temporary is this write's (a name that was taken is not).
IoError WriteTemporary(const std::string& temporary, const WholeFileSteps& steps, bool& created) {
  DiskFile file;
  IoError error = FileOpen(temporary, OpenMode::CreateNew, file);
  created = error == IoError::None;
  if (!created) return error;
  if (steps.write) error = steps.write(file);
  if (error == IoError::None && steps.writeByName) {
    // On Win32 this handle shares nothing, so the step could not open the file by name while it is
    // held.
    FileClose(file);
    error = steps.writeByName(temporary);
    if (error == IoError::None) error = FileOpen(temporary, OpenMode::MustExist, file);
  }
  if (error == IoError::None) error = FileFlush(file);
  if (error == IoError::None && steps.complete) error = steps.complete(file);
  FileClose(file);
  if (error == IoError::None && steps.beforeReplace) error = steps.beforeReplace(temporary);
  return error;
}

}  // namespace

IoError WriteWholeThenReplace(const std::string& target, const std::string& temporary,
                              const WholeFileSteps& steps, bool* created) {
  bool ours = false;
  IoError error = WriteTemporary(temporary, steps, ours);
  if (error == IoError::None) error = Replace(temporary, target, steps.replacement);
  // Also covers a failed replacement. The removal's own result is dropped so that the caller gets
  // the first error.
  if (error != IoError::None && ours) (void)RemoveDiskFile(temporary);
  if (created) *created = ours;
  return error;
}
