#pragma once
// A movie with an empty clip named "holder" at depth 1 whose first frame runs a script:
// the stage on which loads into a clip are tried.

#include <cstdint>
#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"

// `frames` frames at 12 fps; the script (assembler text) runs in the first. With frames
// 0 the movie is left open after the script, for the caller's frames and end. Non-zero
// attributes go in a file-attributes tag first (1: a local movie with network access).
inline MovieWriter HolderMovie(int version, const std::string& script, int frames = 2, uint32_t attributes = 0) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    if (attributes) w.FileAttributes(attributes);
    MovieWriter empty(version);
    empty.ShowFrame();
    w.DefineSprite(1, empty);
    PlaceRecord holder;
    holder.flags = 0x2 | 0x20;
    holder.id = 1;
    holder.name = "holder";
    w.Place(holder);
    if (!script.empty()) w.DoAction(ActionAssembler::AssembleOrDie(script));
    if (frames == 0) return w;
    for (int i = 0; i < frames; i++) w.ShowFrame();
    w.End();
    return w;
}
