// Where a Recycle Bin request lands when the tests run under Wine: Wine moves a file deleted
// with undo information into the desktop's trash folder, so a test can find it there, check it
// and take it out again. On Windows the Recycle Bin is no plain folder and none of this applies.
#pragma once

#include <string>

// The Windows path of the trash copy of a file named name ($XDG_DATA_HOME/Trash/files, or
// ~/.local/share/Trash/files), or the empty text when not running under Wine.
std::wstring WineTrashPathOf(const std::wstring& name);

// Deletes the trash copy of name and its .trashinfo entry, when there are any.
void RemoveFromWineTrash(const std::wstring& name);
