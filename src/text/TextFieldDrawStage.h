#pragma once
// A placed field drawn on the stage for one frame. Device-font fields are laid out at
// the stage's pixel scale and drawn into the field's own surface, which becomes one
// bitmap paint over the drawn rectangle; fields turned or skewed on the stage show
// nothing, as the platform's text output cannot turn. Embedded-font fields become glyph
// outlines, boxes and lines through the object's matrix, with solid paints; one whose
// lines reach past its text area draws them inside a clip shape of the area. As a clip
// layer a field gives its shape to one clip paint (TextFieldDrawStage.cpp says which).

#include "movie/MovieTextHooks.h"
#include "text/TextFieldDraw.h"

struct PlacedTextField;
struct ShapeTarget;

// Adds the field's edges and paints to the target.
void BuildTextFieldEdges(PlacedTextField& field, const FieldDrawing& drawing, const TextDrawState& state,
                         ShapeTarget* target);
