#pragma once
// What the program calls itself: in the window's title, its menus and dialogs, and on
// the command line.

namespace ProgramIdentity {
constexpr const char* kName = "Kibra Player";
constexpr const char* kVersion = "9.0.45";
// The command that starts it, as its messages on the terminal begin.
constexpr const char* kCommand = "qvxplayer";
}  // namespace ProgramIdentity
