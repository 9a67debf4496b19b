// Loading the file list: one walk of the database file, one row per header of the view. It
// only reads, and knows no list control: the rows go to a ListSink.
#pragma once

#include <cstdint>
#include <functional>

#include "database/file_header.h"
#include "platform/file.h"

// What LoadList needs of the file list: remove every row; add a row for a header at the end.
struct ListSink {
  std::function<void()> clearRows;
  std::function<void(const FileHeader&)> addRow;
};

// Clears the list and adds a row for every header of the view, in file order: ActiveFlag 1 while
// viewDeleted is 0, every other ActiveFlag (0, and a damaged one) while viewDeleted is 1
// (ShownInView). When the walk stops short of the file's end (damage), the records that the
// finding of records (record_finding.h) finds past the damage follow, in file order. A database
// that cannot be opened (held by another process: SharingViolation)
// leaves the list as it was and returns the cause; a read that fails part way leaves the rows
// before it and returns its cause. None when the whole file was listed.
IoError LoadList(const ListSink& list, int32_t viewDeleted);
