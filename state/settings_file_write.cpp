/*
 * Replaces the settings file by way of a temporary and turns the outcome into one the caller can
 * retry or give up on. The work is handed to WriteWholeThenReplace as lambdas that share this
 * call's locals by reference, so written and the two flags are filled while it runs. The flags
 * then tell apart failures that the error code alone would not.
 */
#include "state/settings_file_write.h"

#include "platform/whole_file_write.h"

namespace {

// The whole of a small open file.
IoError ReadWhole(DiskFile& file, std::string& bytes) {
  const int64_t length = FileLength(file);
  if (length < 0) return IoError::Other;
  bytes.assign(size_t(length), '\0');
  size_t got = 0;
  IoError error = FileSeek(file, 0);
  if (error == IoError::None) error = FileRead(file, bytes.data(), bytes.size(), &got);
  // A short read counts as a failure, because the caller keeps these bytes to recognise its own
  // file at the next save.
  if (error == IoError::None && got != bytes.size()) error = IoError::Other;
  return error;
}

}  // namespace

SettingsFileWrite WriteSettingsFile(const std::string& file, const std::string& temporary,
                                    const std::optional<std::string>& present,
                                    const std::function<bool(const std::string&)>& writeKeys,
                                    const std::function<bool()>& unchanged, std::string& written) {
  bool changed = false, replacing = false;
  WholeFileSteps steps;
  steps.write = [&](DiskFile& copy) {
    return present ? FileWrite(copy, present->data(), present->size()) : IoError::None;
  };
  steps.writeByName = [&](const std::string& name) {
    return writeKeys(name) ? IoError::None : IoError::Other;
  };
  steps.complete = [&](DiskFile& copy) { return ReadWhole(copy, written); };
  steps.beforeReplace = [&](const std::string&) {
    changed = !unchanged();
    // Set once the check has passed, so a sharing or access error from an earlier step ends as
    // Failed, not Held.
    replacing = !changed;
    return changed ? IoError::Other : IoError::None;
  };
  const IoError error = WriteWholeThenReplace(file, temporary, steps);
  if (error == IoError::None) return SettingsFileWrite::Written;
  if (changed) return SettingsFileWrite::Changed;
  // Another running copy reads its settings for a moment now and then, which a rename over the
  // file cannot wait for.
  if (replacing && (error == IoError::SharingViolation || error == IoError::AccessDenied)) {
    return SettingsFileWrite::Held;
  }
  return SettingsFileWrite::Failed;
}
