#pragma once
// The demo's sounds: a short tune the button plays when pressed, and a soft chord that
// an invisible sprite streams with its frames, looping with it.

#include <functional>

class MovieWriter;

// What to add before the first frame's show-frame tag of a movie at `fps`: the tune
// with the button's sound slot (when the movie has the button), and the streaming sprite.
std::function<void(MovieWriter&, int)> DemoSounds(double fps, bool withButton);
