// A record's OriginalPath with the capitals its case mask (database/case_mask.h) puts back: the
// name a restore writes, the list shows and Create Backup and the view file are named by. Each
// marked byte becomes its capital under the ANSI code page's rules, the rules the lower-casing of
// a store used; one whose capital does not lower-case back to it (no capital form, or one the code
// page lacks) stays as it is stored. The bytes of a double-byte character are left alone.
#pragma once

#include <string>

#include "database/file_header.h"

std::string OriginalPathWithCapitals(const FileHeader& header);

// The capital of one ANSI byte under those rules, or the byte itself.
char AnsiCapitalOf(char lower);
