#pragma once
// qvx-inspect --text: every edit-text definition laid out as a field, line by line.

class Movie;

void PrintTextFields(const Movie& movie);
