#include "platform/named_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file.h"

NamedTurn::NamedTurn(const std::string& name, int waitMilliseconds) {
  const int fd = open((std::string(P_tmpdir) + "/" + name + ".turn").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  handle_ = fd;
  constexpr int kPause = 10;
  for (int waited = 0;; waited += kPause) {
    held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (held_ || waited >= waitMilliseconds) break;
    PauseMilliseconds(kPause);
  }
}

NamedTurn::~NamedTurn() {
  if (handle_ != -1) close(int(handle_));  // gives the lock up
}
