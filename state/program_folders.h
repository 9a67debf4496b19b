// Where the program lives: the running executable's folder and name, from which the settings
// file, the data folder and the update files are named. Tests point it at a temporary folder.
#pragma once

#include <string>

// Full path of the running executable (RunningProgramPath of the platform layer), or of the
// stand-in set below.
std::wstring ExecutablePath();

// Full path of the running executable itself, stand-in or not.
std::wstring RunningModulePath();

// ExecutablePath() up to and including its last separator.
std::wstring ExecutableFolder();

// The executable's file name without its extension ("quillbay" for ...\quillbay.exe).
std::wstring ExecutableBaseName();

// ExecutableFolder() + ExecutableBaseName() + ".exe.old": the executable an update moved aside.
std::wstring PreviousProgramPath();

// The settings file: the running executable's folder + its name without extension + ".ini", never
// cut (start-up refuses a folder whose own files' paths would not fit, app/startup.h). Read and
// written by state/settings.h alone.
std::wstring SettingsFile();

// The temporary file of a settings save: the settings file's name + ".saving". One left by a crash
// is removed by the next LoadSettings or SaveSettings.
std::wstring SettingsTempFile();

// ExecutableFolder() + "data" and the platform's separator ("data\" on Windows).
std::wstring DataFolderPath();

// Whether a file can be made in folder (a path ending in a separator): a probe file is created and
// removed again, which is the only sure test (rights, a read-only drive, a file in the folder's
// place). On false, error holds the system's code of the failed create (the Win32 error on
// Windows).
bool FolderWritable(const std::wstring& folder, unsigned long& error);

// Makes the program behave as if it were the executable at path (tests only; the shipped program
// never calls it). An empty path goes back to the real executable.
void SetExecutablePathForTesting(const std::wstring& path);

// Creates "files", "images" and "data" in the executable's folder when missing. A folder that
// cannot be made is left to whoever needs it, which says so then.
void CreateSubfolders();
