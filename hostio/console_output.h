#pragma once

// Console lines on a Windows console. The program writes its console lines
// in UTF-8 on every system (names as the file system has them, the banner's
// block characters as their Unicode twins); a Linux terminal takes them as
// they are. A Windows console would show the bytes through its code page,
// and the C runtime passes them to it byte by byte in the ANSI code page,
// so a multibyte character never arrives whole. Where standard output or
// standard error is a console, its stream is therefore given a buffer that
// hands each complete piece of text to the console as UTF-16
// (WriteConsoleW): the lines read correctly whatever the console's code
// page, which is left as the user set it. Redirected output stays UTF-8.

namespace playqrt {

// Gives std::cout and std::cerr the console's own way out where they write
// to a console (Windows; nothing elsewhere).
void PrepareConsoleOutput();
// Writes what is pending and gives the streams their own buffers back.
void RestoreConsoleOutput();

}  // namespace playqrt
