#include "ui/cbt_hooks.h"

HHOOK HookHandle = nullptr;

std::wstring UpperClassName(HWND window) {
  wchar_t name[261] = {};
  GetClassNameW(window, name, 260);
  CharUpperW(name);
  return name;
}

void InstallCbtHook(HOOKPROC procedure) {
  HookHandle =
      SetWindowsHookExW(WH_CBT, procedure, GetModuleHandleW(nullptr), GetCurrentThreadId());
}

// SBPROC and the other hooks remove themselves on activation; HookHandle is then already null.
void RemoveCbtHook() {
  if (HookHandle) UnhookWindowsHookEx(HookHandle);
  HookHandle = nullptr;
}
