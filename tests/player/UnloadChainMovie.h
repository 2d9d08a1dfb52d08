#pragma once
// A movie whose first frame runs a chain of removals and copies: clip "c" (depth 16384)
// removes itself; its child "k" has an unload handler, so "c" waits, frozen, for that
// handler to run. The handler counts in _root.n and, while the count has not passed the
// number of steps, copies "/p" (the same sprite) as "c" onto the freed depth; the copy
// removes itself in turn. Every removed clip stays in the tree until the scripts end.
// With traceSteps the handler traces the count first.

#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"

inline std::vector<uint8_t> UnloadChainMovie(int steps, bool traceSteps = false) {
    const int version = 6;
    const std::string handler = std::string(traceSteps ? "Push \"/:n\"\nGetVariable\nTrace\n" : "") +
                                "Push \"/:n\" \"/:n\"\nGetVariable\nIncrement\nSetVariable\n"
                                "Push " + std::to_string(steps) + " \"/:n\"\nGetVariable\nLess\nIfTrue done\n"
                                "Push \"/p\" \"c\" 16384\nDuplicateClip\ndone:";
    MovieWriter empty(version);
    empty.ShowFrame();
    MovieWriter clip(version);
    PlaceRecord k;
    k.flags = 0x2 | 0x20 | 0x80;
    k.id = 2;
    k.name = "k";
    k.clipActions = MovieWriter::ClipActionData(version, {{kClipEventUnload, 0, ActionAssembler::AssembleOrDie(handler)}});
    clip.Place(k).DoAction(ActionAssembler::AssembleOrDie("Push \"\"\nRemoveClip")).ShowFrame();

    MovieWriter w(version);
    w.DefineSprite(2, empty).DefineSprite(1, clip);
    PlaceRecord p;
    p.flags = 0x2 | 0x20;
    p.id = 1;
    p.name = "p";  // at depth 1, out of reach of its own removal
    w.Place(p);
    PlaceRecord c = p;
    c.depth = 16384;
    c.name = "c";
    w.Place(c).ShowFrame().End();
    return w.Finish();
}
