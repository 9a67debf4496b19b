#include "platform/file.h"

const char* IoErrorText(IoError error) {
  switch (error) {
    case IoError::None:
      return "no error";
    case IoError::NotFound:
      return "not found";
    case IoError::SharingViolation:
      return "held open by another program";
    case IoError::AccessDenied:
      return "access denied";
    case IoError::DiskFull:
      return "disk full";
    case IoError::Link:
      return "it is a link, and a write would change the file it leads to";
    case IoError::StoredCopyChanged:
      return "the stored copy has changed since it was stored";
    case IoError::Other:
      break;
  }
  return "input/output error";
}
