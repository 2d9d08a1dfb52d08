#pragma once
// qvx-inspect --text: the movie's embedded fonts (name, style, glyph count, code range)
// and its static texts (glyph count and the characters their codes stand for).

class Movie;

void PrintFontsAndStaticTexts(const Movie& movie);
