#pragma once
// Geometric reads of display objects: bounds under an object's matrix, the matrix from
// an object's space up to its root, point conversion both ways, and the numeric display
// properties that scripts read.

#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"

class PlacedObject;

// Property indices of GetDisplayProperty.
enum DisplayPropertyIndex : int32_t {
    kPropX = 0,
    kPropY = 1,
    kPropXScale = 2,
    kPropYScale = 3,
    kPropAlpha = 6,
    kPropVisible = 7,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
};

// The object's and its children's bounds (twips) under the object's own matrix: shapes
// by their character bounds, morph shapes by the bounds at their ratio. Empty without
// content. Without strokes, shapes count by their edges alone.
void ComputeDisplayBounds(const PlacedObject* object, Rect* out, bool strokes = true);

// The same in the object's own space (its matrix not applied).
void ComputeContentBounds(const PlacedObject* object, Rect* out, bool strokes = true);

// The matrix from the object's space to the space of `root` (its ancestors' matrices
// multiplied up to, not including, root), followed by `stage` when given.
Matrix AccumulatedMatrix(const PlacedObject* object, const PlacedObject* root, const Matrix* stage);
void LocalToGlobal(const PlacedObject* object, const PlacedObject* root, const Matrix* stage, Point* point);
// A singular matrix leaves the point as it is.
void GlobalToLocal(const PlacedObject* object, const PlacedObject* root, const Matrix* stage, Point* point);

// Sets the cached x scale, y scale (percent) and rotation (degrees) of the object from
// its matrix, as a matrix write does.
void UpdateCachedTransform(PlacedObject* object);

// A numeric display property (lengths in pixels). `oldRules` computes scales and
// rotation from the matrix, as code of the oldest rules sees them. Unknown indices
// answer 1; a null object 0.
double GetDisplayProperty(PlacedObject* object, int32_t index, bool oldRules, bool floatMatrices);
