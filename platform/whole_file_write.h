// Writing a file whole and then putting it in its target's place: the one way the program's
// writers (the settings file, the database backup, a restore beside its target) replace a file,
// so that a crash or a power cut at any moment leaves the target as it was or with all of its new
// content. Built on the calls of platform/file.h alone, so it runs on every disk layer.
#pragma once

#include <functional>
#include <string>

#include "platform/file.h"

// How the finished temporary takes the target's name.
enum class TargetReplacement {
  Rename,           // ReplaceDiskFile: a new file in the target's place
  KeepingIdentity,  // ReplaceDiskFileKeepingIdentity: an existing target stays that file
  ToFreeName,       // MoveDiskFileToFreeName: the target must still be missing
};

// The steps of one write, in the order they run; each one that is given must succeed.
struct WholeFileSteps {
  // Writes the content into the temporary, created new and empty and open; leaves it open.
  std::function<IoError(DiskFile& temporary)> write;
  // Then, with the temporary closed: adds to it by its name (the profile functions write keys
  // this way). The temporary is opened again for the flush.
  std::function<IoError(const std::string& temporary)> writeByName;
  // Once the temporary is flushed, through its handle (its times, a read of what it holds).
  std::function<IoError(DiskFile& temporary)> complete;
  // With the temporary closed, flushed and complete, just before it takes the target's name: a
  // last step by its name (its attributes, a stream) or a last check.
  std::function<IoError(const std::string& temporary)> beforeReplace;
  TargetReplacement replacement = TargetReplacement::Rename;
};

// Writes target's new content into temporary (a name beside target, in the same folder, that
// must be free: an existing file there is never touched and the write fails), flushes it and puts
// it in target's place in one step. Any failure, or a step that stops the write, leaves target as
// it was and removes the temporary, and returns the first failure; a temporary that a crash or a
// power cut left behind is the caller's to remove at its next start. *created (when given) tells
// whether this write created the temporary: false when the name was taken or could not be made.
IoError WriteWholeThenReplace(const std::string& target, const std::string& temporary,
                              const WholeFileSteps& steps, bool* created = nullptr);
