// A turn that the running copies of the program take one at a time by name, for work on a file
// that they share and that no file lock can guard (a read, a temporary and a replacement of the
// settings file). Win32: a named mutex of the session ("Local\" + name), one left by a killed copy
// taken over; Linux: a socket bound to the name in the abstract namespace, which a killed process
// gives up; the in-memory disk: one process, so always held.
#pragma once

#include <cstdint>
#include <string>

class NamedTurn {
 public:
  // Waits up to waitMilliseconds for the turn.
  NamedTurn(const std::string& name, int waitMilliseconds);
  ~NamedTurn();  // gives the turn up
  NamedTurn(const NamedTurn&) = delete;
  NamedTurn& operator=(const NamedTurn&) = delete;

  // False when the turn could not be had within the wait (or at all).
  bool Held() const { return held_; }

 private:
  [[maybe_unused]] intptr_t handle_ = -1;  // the system's (the in-memory disk has none)
  bool held_ = false;
};
