#pragma once
// The demo's picture: a PNG with soft alpha edges inside a bitmap tag, shown on a card.

class MovieWriter;

// Defines the bitmap and the shape that shows it.
void WriteDemoPicture(MovieWriter& w);
// Places the shape in the upper left of the stage.
void PlaceDemoPicture(MovieWriter& w);
