#include "ui/database_watch.h"

#include "database/record_engine.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"

namespace {

// What the database file looked like: missing, or its size and last write time.
struct Stamp {
  bool exists = false;
  ULARGE_INTEGER size{};
  FILETIME written{};
  bool operator==(const Stamp& other) const {
    return exists == other.exists && size.QuadPart == other.size.QuadPart &&
           CompareFileTime(&written, &other.written) == 0;
  }
};

Stamp DatabaseStamp() {
  Stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(FromUtf8(DatabaseFileName()).c_str(), GetFileExInfoStandard, &data)) {
    stamp.exists = true;
    stamp.size.HighPart = data.nFileSizeHigh;
    stamp.size.LowPart = data.nFileSizeLow;
    stamp.written = data.ftLastWriteTime;
  }
  return stamp;
}

// Whether another process has the database file open: an open without sharing, closed at once,
// fails then. For that moment another copy's own open waits, as for any held file.
bool DatabaseHeldElsewhere() {
  HANDLE file = CreateFileW(FromUtf8(DatabaseFileName()).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

HANDLE Notification = INVALID_HANDLE_VALUE;
Stamp Listed;
bool ChangeSeen = false;  // the folder changed at an earlier look and has not been answered yet

}  // namespace

void StartDatabaseWatch() {
  StopDatabaseWatch();
  Notification = FindFirstChangeNotificationW(
      DataFolderPath().c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  NoteDatabaseListed();
}

void StopDatabaseWatch() {
  if (Notification != INVALID_HANDLE_VALUE) FindCloseChangeNotification(Notification);
  Notification = INVALID_HANDLE_VALUE;
  ChangeSeen = false;
}

void NoteDatabaseListed() { Listed = DatabaseStamp(); }

bool DatabaseChangedElsewhere() {
  if (Notification == INVALID_HANDLE_VALUE) return false;
  if (WaitForSingleObject(Notification, 0) == WAIT_OBJECT_0) {
    // Still changing: look again at the next tick.
    FindNextChangeNotification(Notification);
    ChangeSeen = true;
    return false;
  }
  if (!ChangeSeen || DatabaseStamp() == Listed) {
    ChangeSeen = false;
    return false;
  }
  // Held: the list load would wait for it with the window not answering; it is tried again at the
  // next tick instead.
  if (DatabaseHeldElsewhere()) return false;
  ChangeSeen = false;
  return true;
}
