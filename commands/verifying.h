// Verify Database: the command of the Actions menu (its report, the offer to seal the records
// stored before sealing and to mend changed records from their backup copies) and the
// command line "quillbay.exe verify".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/seal_texts.h"  // ContentWriteFailureText, which every checked write uses
#include "database/record_seal.h"
#include "platform/file.h"

void VerifyDatabaseCommand(CommandEnv& env);

// Whether the command-line tail is the one word "verify" (in any letter case).
bool IsVerifyCommandLine(const std::wstring& tail);
// Verifies without a window, writes the report to standard output (UTF-8) and returns the exit
// code: 0 only when every sealed record is intact and the walk reaches the file's end.
int RunVerifyCommandLine();
