// The write journal: the files a command is creating that a killed process could leave behind,
// so that the next start can remove them - a new restore target in the moment between its create
// and its mark to be removed on close, a temporary beside a target it is to replace, a backup copy
// whose record is not stored yet. Each entry is written before the file it names is created. One
// journal per running process, in the data folder (JournalFileName), opened at a command's first
// entry and removed when the command ends. Entries are flushed only before a file they name is
// (FlushWriteJournal): a killed process loses no written byte, and after a power cut a file that
// was not flushed holds no more than its record in the database does.
#pragma once

#include <cstdint>
#include <string>

// A new file is about to be created at path (CREATE_NEW); the entry keeps the time.
void JournalNewFile(const std::wstring& path);
// The file at path is no leftover of the new file or temporary journaled before it: that one is
// complete and kept, or was never created (the name was taken) or is gone again.
void JournalKept(const std::wstring& path);
// A temporary of the program's own is about to be created at path.
void JournalTemporary(const std::wstring& path);
// The backup copy of the record with this File ID is about to be created at path.
void JournalBackupCopy(int32_t id, const std::wstring& path);
// Everything journaled so far needs nothing more (the records of the copies are stored, say): the
// journal is emptied.
void SettleWriteJournal();
// Makes the entries written so far durable, before the files they name are flushed (the backup
// copies a store keeps before it commits their records): after a power cut, such a copy whose
// record was not stored is journaled, and the next start removes it.
void FlushWriteJournal();
// The command has ended: the journal is closed and removed.
void EndWriteJournal();

// The journal of the process with this ID: <database file>.<id>.journal.
std::wstring JournalFileName(unsigned long processId);
// Whether a file name (without its folder) is that of a journal.
bool IsJournalName(const std::wstring& name);

// At start-up, while this process holds the database file (or there is none): for the journal of
// every process that no longer writes it (one that nobody holds open), removes what its entries
// prove to be that process's leftovers, then the journal:
// - a new file without its kept entry that is still empty, no folder and no link, created within
//   a minute of its entry (a kill between the create and the mark left it);
// - a temporary that exists, is neither read-only nor a link, and that nobody holds open;
// - a backup copy whose File ID no record of the database file has (the store was cut off).
// A journal whose backup copies cannot be judged (the database file cannot be read) is kept for
// the next start.
void RecoverWriteJournals();
