// The one place where text crosses between 8-bit strings and UTF-16 (everything handed to Win32).
// Two 8-bit forms meet here: ANSI bytes in the active code page (the database file's text fields,
// the network protocols) and UTF-8 (paths inside the program and at the platform layer, so that
// every name the file system can hold reaches it unchanged). The program's conversions are the
// system's (win32/ansi_text.cpp); the native build, where the commands run in tests, has its own
// (posix/ansi_text.cpp: its ANSI code page is Latin-1, each byte the character of that number).
#pragma once

#include <string>
#include <string_view>

// ANSI: characters the code page lacks become its default character ("?").
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

// True when text survives the trip to ANSI and back unchanged.
bool FitsAnsiCodePage(std::wstring_view text);

// UTF-8, strict in both directions: text that cannot be converted exactly (an unpaired surrogate,
// bytes that are not UTF-8) converts to the empty text, which names no file, rather than to a
// look-alike that could name a different one.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// Lower-cases with the system's rules (CharLowerBuffW), as every stored path is.
std::wstring LowerCase(std::wstring text);

// Upper-cases with the system's rules (CharUpperBuffW).
std::wstring UpperCase(std::wstring text);

// Whether byte is the lead byte of a double-byte character of the ANSI code page
// (IsDBCSLeadByte); never in a single-byte code page.
bool IsAnsiLeadByte(char byte);

// Lower-cases ANSI text in place with the system's rules (CharLowerBuffA), as a search compares
// its term with a record's text.
void LowerCaseAnsi(std::string& text);
