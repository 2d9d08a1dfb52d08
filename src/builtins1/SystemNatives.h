#pragma once
// The small system natives: 9 asks for a redraw once the event or timer call that runs
// the script is done, 1066 (index 0, one argument) puts the argument's text on the
// system clipboard, 1999 (index 0) answers false, 2198 (index 101, for the settings
// domain's code only) whether the page hosting the player has no context of its own.

struct NativeCall;

constexpr unsigned kNativeUpdateAfterEvent = 9;
constexpr unsigned kNativeClipboard = 1066;
constexpr unsigned kNativeFalseQuery = 1999;
constexpr unsigned kNativePageContextQuery = 2198;

void UpdateAfterEventDispatcher(NativeCall& call);
// Movies of version 5 and below put 8-bit text of the system code page, later ones
// Unicode text.
void ClipboardDispatcher(NativeCall& call);
void FalseQueryDispatcher(NativeCall& call);
// True unless a page hosts the player and its URL has a security context already;
// nothing for code outside the settings domain.
void PageContextQueryDispatcher(NativeCall& call);
