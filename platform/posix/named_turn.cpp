// The turn is a socket bound to the name in Linux's abstract socket namespace: the kernel lets one
// socket at a time have a name, gives it up when the socket closes or its process dies, and keeps
// no file anywhere (posix/file.cpp relies on Linux too: renameat2).
#include "platform/named_turn.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/file.h"

NamedTurn::NamedTurn(const std::string& name, int waitMilliseconds) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  handle_ = fd;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
  const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
  constexpr int kPause = 10;
  for (int waited = 0;; waited += kPause) {
    held_ = bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    if (held_ || waited >= waitMilliseconds) break;
    PauseMilliseconds(kPause);
  }
}

NamedTurn::~NamedTurn() {
  if (handle_ != -1) close(int(handle_));  // the name is free again
}
