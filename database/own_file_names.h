// The names of the program's own files and of the temporaries its writes make, each spelt once
// here: the database file and its companions, the settings file, the write journal, backup
// copies, the update files and the temporary suffixes. It builds names only; what is refused or
// cleaned up under them is decided by their users. Portable (the record engine names the
// database file with it), so the names are ASCII text that every caller can widen.
#pragma once

#include <cstring>
#include <string>

namespace own_names {

// In the data folder.
constexpr char kDatabaseFile[] = "_torveldata.bin";
// Added to the database file's name by compaction: the copy kept of the file as it was (the former
// database file itself, moved there by the replacement), and the compacted file being built.
constexpr char kCompactionCopySuffix[] = ".cpt";
constexpr char kCompactionTemporarySuffix[] = ".tmp";
// Added to the database file's name: the former file between the two renames of Repair
// Database's replacement, until it is deleted.
constexpr char kRepairAsideSuffix[] = ".old";
// Repair Database keeps the damaged database file whole beside the new one, and the bytes that
// belong to no record it found in a salvage file: "_torveldata" + the kind + "-" + the local time
// of the repair ("2027-01-04-1530", and "-2", "-3", ... when that name is taken) + ".bin".
constexpr char kRepairNameBase[] = "_torveldata.";
constexpr char kRepairDamagedKind[] = "damaged";
constexpr char kRepairSalvageKind[] = "salvage";
constexpr char kRepairNameSuffix[] = ".bin";
// Added to the database file's name: the repaired database while Repair Database writes it.
constexpr char kRepairTemporarySuffix[] = ".repairing";
// Whether a file name (without its folder) is one of the two names Repair Database keeps.
inline bool IsRepairKeptName(const std::string& name) {
  const std::string base = kRepairNameBase;
  const std::string suffix = kRepairNameSuffix;
  if (name.size() <= base.size() + suffix.size() || name.compare(0, base.size(), base) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string rest = name.substr(base.size());
  for (const char* kind : {kRepairDamagedKind, kRepairSalvageKind}) {
    const std::string start = std::string(kind) + "-";
    if (rest.compare(0, start.size(), start) == 0) return true;
  }
  return false;
}

// Added to the database file's name for the database backup, and to a backup copy's name.
constexpr char kBackupSuffix[] = ".bak";
// The database file's name + "." + a process ID + this: that copy's write journal.
constexpr char kJournalSuffix[] = ".journal";
// A backup copy: this + File ID + "_" + storage time + "_" + name + kBackupSuffix.
constexpr char kBackupCopyPrefix[] = "quillbay_";
// The view file: this + the stored name's extension.
constexpr char kViewFileBase[] = "_tempfile";

// Beside the executable, added to its name without extension: the settings file, a downloaded
// update, and the executable an update moved aside.
constexpr char kSettingsSuffix[] = ".ini";
constexpr char kUpdateSuffix[] = ".new";
constexpr char kProgramSuffix[] = ".exe";
constexpr char kPreviousProgramSuffix[] = ".exe.old";

// Added to a file's name for the temporary written whole before it takes that file's place: the
// settings file and the database backup.
constexpr char kSavingSuffix[] = ".saving";
// Added to a disk file's name for the temporary beside a file that a restore or a view replaces.
constexpr char kPartSuffix[] = ".quillbay-part";
// The probe file that checks whether a folder can be written: this + a process ID + ".tmp".
constexpr char kWriteProbePrefix[] = "~quillbay_write_check_";
constexpr char kWriteProbeSuffix[] = ".tmp";

// One of the names above as UTF-16 (they are ASCII).
inline std::wstring Wide(const char* name) { return std::wstring(name, name + std::strlen(name)); }

}  // namespace own_names
