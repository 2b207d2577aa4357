#pragma once

// The console's encoding. The program writes its console lines in UTF-8 on
// every system (names as the file system has them, the banner's block
// characters as their Unicode twins). A Linux terminal takes UTF-8 as it is;
// a Windows console shows bytes in its output code page, so while the
// program runs, a console it writes to is switched to UTF-8 (65001) and
// switched back at the end, since the code page is the console's, shared
// with the shell that started the program. Redirected output is UTF-8
// either way.

namespace playqrt {

// Switches the consoles that standard output and standard error write to
// (Windows; nothing elsewhere), until RestoreConsoleOutput or the end of the
// program.
void PrepareConsoleOutput();
// Gives the console its code page back. Safe to call more than once, and
// from the immediate exit of a stop request.
void RestoreConsoleOutput();

}  // namespace playqrt
