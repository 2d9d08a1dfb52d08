#pragma once
// The program's one argument: a movie path or a URL.

#include <string>

class OsServices;

// The argument of the command line (the first one after the program name); a leading
// double quote is dropped, and with it a closing quote at the end. Empty when none.
std::string CommandLineArgument(int argc, const char* const* argv);

// A URL only when the text before its first colon is a scheme of two or more
// characters: a letter, then letters, digits, "+", "-" or ".". "c:movie.qvx" and
// "/home/u/a:b.qvx" are paths.
bool IsUrlArgument(const std::string& argument);

// What the player opens for the argument: a URL unchanged, a path made absolute (left
// as given when that fails).
std::string MovieLocationOf(const std::string& argument, OsServices& os);
