// Splitting a path into its folder and its name, by one rule for every caller: the name starts
// after the last "\" or "/", or after a drive ("c:") that no separator follows. Text only: nothing
// here asks the file system, and a path is neither made full nor checked. Portable, for UTF-8
// (std::string) and UTF-16 (std::wstring) paths alike.
//
// The record texts of the database file follow a rule of their own (FileNameOfPath in
// database/file_header.h: after the last "\" or ":"), which is not a path split.
#pragma once

#include <cstddef>
#include <string>

namespace path_parts_detail {

template <typename Char>
constexpr bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

}  // namespace path_parts_detail

// Where path's name starts: 0 for a bare name ("notes.txt"), 2 after a drive alone ("c:notes.txt"),
// path.size() when it ends in a separator ("c:\", "c:\data\").
template <typename Text>
size_t NameStartOfPath(const Text& path) {
  for (size_t at = path.size(); at > 0; --at) {
    if (path_parts_detail::IsSeparator(path[at - 1])) return at;
  }
  using Char = typename Text::value_type;
  return path.size() >= 2 && path[1] == Char(':') ? 2 : 0;
}

// The folder, with its trailing separator ("c:\data\" of "c:\data\notes.txt", "c:\" of "c:\",
// "c:" of "c:notes.txt"); empty for a bare name.
template <typename Text>
Text FolderOfPath(const Text& path) {
  return path.substr(0, NameStartOfPath(path));
}

// The name ("notes.txt" of "c:\data\notes.txt" and of "notes.txt"); empty for a path that ends in a
// separator.
template <typename Text>
Text NameOfPath(const Text& path) {
  return path.substr(NameStartOfPath(path));
}
