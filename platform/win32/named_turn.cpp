/*
 * Holds a named mutex of the login session from construction to destruction, which must happen on
 * the same thread because a mutex belongs to its thread.
 */
#include "platform/named_turn.h"

#include <windows.h>

#include "platform/ansi_text.h"

NamedTurn::NamedTurn(const std::string& name, int waitMilliseconds) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + FromUtf8(name)).c_str());
  if (!mutex) return;
  handle_ = reinterpret_cast<intptr_t>(mutex);
  const DWORD waited = WaitForSingleObject(mutex, DWORD(waitMilliseconds));
  // An abandoned mutex is owned too, so it needs releasing.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

NamedTurn::~NamedTurn() {
  if (handle_ == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  if (held_) ReleaseMutex(mutex);
  CloseHandle(mutex);
}
