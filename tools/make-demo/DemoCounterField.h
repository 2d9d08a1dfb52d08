#pragma once
// The demo's dynamic text: a read-only field in the system's sans-serif font, bound to
// the counter of the demo's script, so that it shows the frame count as it goes.

class MovieWriter;

// The field stands at the right of the stage below the marker's band.
constexpr unsigned short kDemoCounterFontId = 210;
constexpr unsigned short kDemoCounterFieldId = 211;
constexpr unsigned short kDemoCounterDepth = 910;

// Defines the font record (a name without outlines) and the field, and places it.
void WriteDemoCounterField(MovieWriter& movie);
