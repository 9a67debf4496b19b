// Repair Database: the command of the Actions menu and of the damage message at start-up. It
// asks, runs the repair with progress and Cancel, reports what was kept, what was damaged and
// what went to the salvage file, and offers to mark the damaged records in their descriptions.
#pragma once

#include <string>

#include "commands/command_host.h"
#include "database/repair.h"

// What Repair Database does, as the question before it says it.
constexpr wchar_t kRepairExplained[] =
    L"Repair Database writes a new database of every record that reads whole, before and after "
    L"the damage. The damaged file is kept as it is beside it, and the bytes that belong to no "
    L"record go to a salvage file.";

// Asks, then repairs (RepairDatabaseNow); the caller reloads the list afterwards.
void RepairDatabaseCommand(CommandEnv& env);
// Repairs without asking first (the user has agreed already), then reports.
void RepairDatabaseNow(CommandEnv& env);

// The report of a run, as its message box shows it.
std::wstring RepairReportText(const RepairResult& result);

// The text put in the Description of a damaged record when the user agrees (ANSI, at most 99
// bytes): "Damaged: cut short, 1,234 bytes missing".
std::string DamagedDescription(const DamagedRecord& record);
