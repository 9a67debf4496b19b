#include <ostream>

#include "platform/file.h"

const char* IoErrorText(IoError::Kind kind) {
  switch (kind) {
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
    case IoError::AlreadyExists:
      return "a file of that name exists";
    case IoError::Cancelled:
      return "cancelled";
    case IoError::StoredCopyChanged:
      return "the stored copy has changed since it was stored";
    case IoError::Other:
      break;
  }
  return "input/output error";
}

namespace {

const char* OperationName(IoError::Operation operation) {
  switch (operation) {
    case IoError::Operation::Unknown:
      break;
    case IoError::Operation::Open:
      return "open";
    case IoError::Operation::Read:
      return "read";
    case IoError::Operation::Write:
      return "write";
    case IoError::Operation::Seek:
      return "seek";
    case IoError::Operation::Cut:
      return "cut";
    case IoError::Operation::Flush:
      return "flush";
    case IoError::Operation::Query:
      return "query";
    case IoError::Operation::Remove:
      return "remove";
    case IoError::Operation::Replace:
      return "replace";
    case IoError::Operation::MoveBack:
      return "move back";
    case IoError::Operation::Copy:
      return "copy";
    case IoError::Operation::Mark:
      return "mark for removal";
  }
  return nullptr;
}

}  // namespace

std::string IoErrorDescription(const IoError& error) {
  std::string text = IoErrorText(error);
  std::string cause;
  const auto add = [&cause](const std::string& part) {
    cause += (cause.empty() ? "" : ", ") + part;
  };
  if (const char* operation = OperationName(error.operation)) add(operation);
  if (!error.path.empty()) add(error.path);
  if (error.systemCode != 0) add("system code " + std::to_string(error.systemCode));
  return cause.empty() ? text : text + " (" + cause + ")";
}

std::ostream& operator<<(std::ostream& out, const IoError& error) {
  return out << IoErrorDescription(error);
}
