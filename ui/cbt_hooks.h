// The one WH_CBT hook of the program's thread, through which message boxes and dialogs are placed
// and shaped as they are created: its handle, installing and removing it, and the class name test
// the hook procedures share.
#pragma once

#include <windows.h>

#include <string>

extern HHOOK HookHandle;

// Installs procedure as this thread's WH_CBT hook into HookHandle / removes the hook HookHandle
// holds (harmless when a hook procedure has removed itself already).
void InstallCbtHook(HOOKPROC procedure);
void RemoveCbtHook();

// The window's class name in upper case ("#32770" for a dialog, "BUTTON", "EDIT").
std::wstring UpperClassName(HWND window);
