#pragma once
// Native 600, Selection: the focused text field's selection (0 its begin, 1 its end,
// 2 its caret; -1 each without one), 3 the focused object's path, 4 moves the focus to
// a target path (null or undefined: nobody), 5 sets the focused field's selection.
// Text fields answer through the movie's text seam.

struct NativeCall;

constexpr unsigned kNativeSelection = 600;

void SelectionDispatcher(NativeCall& call);
