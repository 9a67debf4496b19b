// Writing the settings file whole: its temporary gets the file's present bytes and then the keys,
// is flushed and takes the file's place in one step, so that a crash or a power cut at any moment
// leaves the old file or the new one. What the keys are and how they are written is the settings
// module's (state/settings_file.h); this module only uses the platform file layer, so it runs on
// every disk layer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/file.h"

// How one write of the settings file ended.
enum class SettingsFileWrite {
  Written,
  Changed,  // the file changed while the temporary was written: it was left as it was
  Held,     // another program had the file open at the moment of the replacement
  Failed,
};

// Writes file whole through temporary (a free name beside it; a stale one is the caller's to
// remove first): temporary gets present (when the file had bytes), then writeKeys adds the keys
// to it by its name; once it is flushed, written receives what it holds, and it takes file's
// place only while unchanged() says that file is still as it was read. Anything but Written
// leaves file as it was and no temporary.
SettingsFileWrite WriteSettingsFile(const std::string& file, const std::string& temporary,
                                    const std::optional<std::string>& present,
                                    const std::function<bool(const std::string&)>& writeKeys,
                                    const std::function<bool()>& unchanged, std::string& written);
