// The test hooks' bad sector, as each file layer must keep it: a check that every file layer's
// tests run on their own disk (the real one natively and under Wine, the in-memory one).
#pragma once

#include <string>

// Writes a file at path (and one beside it, at other), fails the reads of a range of it, and
// checks which reads fail, every time they are tried; then the same for a range that
// FailReadNumber's BadSector makes of the bytes one read asked for. Switches the hooks off again.
void ExpectReadsOverTheBadRangeFail(const std::string& path, const std::string& other);
