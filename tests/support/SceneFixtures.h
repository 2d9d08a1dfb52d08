#pragma once
// Small scene fixtures shared by the tests of the movie model and of the player.

#include <cstdint>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"

// A written movie received whole, attached to a scene of its own and at its first frame.
struct MovieStage {
    explicit MovieStage(const MovieWriter& w) : file(w.Finish()) {
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        movie.GotoFrame(0, false);
    }
    ~MovieStage() { movie.AttachToScene(nullptr); }
    PlacedObject* Root() const { return movie.GetOwnObject(); }
    std::vector<uint8_t> file;
    Movie movie;
    SceneRoot scene;
};

// Leaves the root as the timeline, scripts and placement leave it.
inline void DisturbRoot(PlacedObject& root) {
    root.matrix.a = 3 << 16;
    root.matrix.tx = 400;
    root.rotation = 45;
    root.skewX = root.skewY = 7;
    root.xScale = root.yScale = 250;
    root.flags = PlacedObject::kChanged | PlacedObject::kScriptChanged;
    root.character = nullptr;
}
