// Test support for crash and power-cut tests: what a new run finds in the database file (every
// record the walk reaches, byte for byte, and whether the walk ends at the file's length), and
// the records of a file built from whole records.
#pragma once

#include <string>
#include <vector>

#include "database/file_header.h"

// A header from the first 500 bytes of a record's bytes.
FileHeader HeaderOf(const std::string& record);

struct FoundFile {
  std::vector<std::string> records;  // header and content bytes, in file order
  bool endsAtLength = false;
};

// Walks the database file (DatabaseFileName) as a new run's list load would.
FoundFile WalkDatabase();

// The record strings of a file built from whole records.
std::vector<std::string> RecordsOf(const std::string& bytes);
