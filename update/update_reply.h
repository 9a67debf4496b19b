// Reading what the update server replied: whether a reply reports success, the version reply's
// text and number, the text after a reply's first empty line, a text's leading decimal number,
// the size reply's Content-Length, and the download's progress. Pure functions; no input or
// output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when reply starts with the status line of a success, "HTTP/1.0 200" or "HTTP/1.1 200"
// followed by a blank or the line's end. Any other reply (an error page, a redirect, no status
// line) is never read for a version, a size or a file.
bool HasOkStatus(std::string_view reply);

// The version that the version reply offers: with a success status, the leading number of the
// text after ReplyText's first empty line; otherwise (or without a number) 0.
double OfferedVersion(const std::string& reply);

// The version reply as ReplyText holds it: the received bytes up to the first zero byte,
// converted from the ANSI code page, at most the first 259 characters.
std::wstring VersionReplyText(const std::string& received);

// The text after the first CR LF CR LF; the empty text when there is none.
std::wstring TextAfterEmptyLine(const std::wstring& text);

// The size reply's length: with a success status, the text after the first header line named
// "Content-Length:" (in any letter case) up to the line's end, its leading number rounded to an
// integer. 0 without a success status or such a line.
double ContentLength(const std::string& reply);

// The progress bar's position after received bytes of a download of expected bytes:
// received x 100 / expected rounded to the nearest integer, kept within 0 to 100.
int DownloadPercent(uint64_t received, double expected);
