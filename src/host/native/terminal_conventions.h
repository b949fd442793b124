#pragma once
// What the user's terminal and environment ask of the text we write.

namespace host {

// NO_COLOR is set and not empty: no colour codes, whatever the terminal can show.
bool NoColourAsked();
// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool LocaleCharsetIsUtf8();
// Standard output and standard error are one file (a terminal, a pipe or a file for both).
bool StandardStreamsShared();

}  // namespace host
