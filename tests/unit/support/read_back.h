// Test support for the database core: the database file read back through the engine, collected
// for checks - the rows a list load adds, a record's content and the offsets the header walk
// visits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What LoadList did with the list: how often it cleared it, whether it cleared it before adding
// the first row, and the File IDs of the rows it added, in order.
struct ListResult {
  int clears = 0;
  bool clearedFirst = true;
  std::vector<int32_t> ids;
};

ListResult Listed(int32_t viewDeleted);
std::vector<int32_t> ListedIds(int32_t viewDeleted);

// GetFileContent collected into one string; *matched tells whether a record was found.
std::string ContentOf(int32_t id, bool* matched = nullptr);

// The offsets at which ScanRecords visited a header, in order.
std::vector<int64_t> VisitedOffsets();
