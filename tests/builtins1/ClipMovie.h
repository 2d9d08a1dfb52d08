#pragma once
// The movie the clip method cases run in (550 x 400 pixels), with clips whose places
// and sizes the expected numbers follow:
//   "a"  a 100 x 50 box at (100, 0), timeline depth 1;
//   "b"  the same box at (150, 25), depth 2;
//   "t"  a clip of three frames labelled "first", "second", "third", depth 3;
//   "f"  a 50 x 50 square outline with a stroke 10 pixels wide at (300, 200), depth 4;
//   "p"  at (200, 100), turned a quarter and doubled, holding the box "c" at (10, 0),
//        depth 5 (so p maps (x, y) to (200 - 2y, 100 + 2x));
//   "btn" a button of the box at (0, 300), depth 7, with a nine-slice grid from (20, 10)
//        to (80, 40).
// The library exports the box as "box" and the square as "framed"; character 8 is a
// green bitmap of 4 x 3 pixels. The main timeline
// has three frames in two scenes ("Scene 2" from frame 3, which is labelled "late");
// the case's script runs last in frame 1.

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/TagTable.h"
#include "support/BitmapWriter.h"
#include "support/ShapeWriter.h"

namespace clipmovie {

constexpr int32_t kOne = 0x10000;
constexpr uint16_t kBitmapId = 8;

inline Matrix At(int32_t xPixels, int32_t yPixels) { return Matrix::Fixed(kOne, 0, 0, kOne, xPixels * 20, yPixels * 20); }

inline PlaceRecord Named(uint16_t id, uint16_t depth, const std::string& name, const Matrix& m) {
    PlaceRecord s;
    s.flags = 0x2 | 0x4 | 0x20;
    s.id = id;
    s.depth = depth;
    s.name = name;
    s.matrix = m;
    return s;
}

// A square outline of 50 pixels with a 10-pixel stroke: its bounds with the stroke run
// 5 pixels further out than its edges.
inline std::vector<uint8_t> FramedSquareBody(uint16_t id) {
    ShapeWriter sw(kTagCodeShape4);
    LineStyle line;
    line.width = 200;
    int l = sw.AddLine(line);
    sw.Line(l).Rect(0, 0, 1000, 1000);
    TagWriter w;
    w.WriteU16(id);
    MovieWriter::WriteRect(w, Rect::Of(-100, 1100, -100, 1100));
    MovieWriter::WriteRect(w, Rect::Of(0, 1000, 0, 1000));
    w.WriteU8(0);
    std::vector<uint8_t> body(w.Data(), w.Data() + w.Length());
    std::vector<uint8_t> records = sw.Records();
    body.insert(body.end(), records.begin(), records.end());
    return body;
}

inline MovieWriter ClipMovie(const std::string& script, int version) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.RectangleShape(1, Rect::Of(0, 2000, 0, 1000), 0xFF, 0, 0);
    w.Tag(kTagCodeShape4, FramedSquareBody(4));
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::LosslessOneColour(kTagCodeLosslessBitmap2, kBitmapId, 3, 4, 3, 0xFF00FF00));
    MovieWriter box(version);
    box.PlaceObject(1, 1, Matrix()).ShowFrame();
    w.DefineSprite(2, box);
    MovieWriter framed(version);
    framed.PlaceObject(4, 1, Matrix()).ShowFrame();
    w.DefineSprite(5, framed);
    MovieWriter frames(version);
    frames.FrameLabel("first").ShowFrame().FrameLabel("second").ShowFrame().FrameLabel("third").ShowFrame();
    w.DefineSprite(3, frames);
    MovieWriter parent(version);
    parent.Place(Named(2, 1, "c", At(10, 0))).ShowFrame();
    w.DefineSprite(6, parent);
    w.DefineButton2(7, false, {ButtonRecordEntry::Of(0x0F, 1, 1)}, {});
    TagWriter grid;
    grid.WriteU16(7);
    MovieWriter::WriteRect(grid, Rect::Of(400, 1600, 200, 800));
    w.Tag(kTagCodeScalingGrid, std::vector<uint8_t>(grid.Data(), grid.Data() + grid.Length()));
    w.Export({{2, "box"}, {5, "framed"}});
    w.Scenes({{0, "Scene 1"}, {2, "Scene 2"}}, {});
    w.Place(Named(2, 1, "a", At(100, 0)));
    w.Place(Named(2, 2, "b", At(150, 25)));
    w.Place(Named(3, 3, "t", Matrix()));
    w.Place(Named(5, 4, "f", At(300, 200)));
    w.Place(Named(6, 5, "p", Matrix::Fixed(0, 2 * kOne, -2 * kOne, 0, 4000, 2000)));
    w.Place(Named(7, 7, "btn", At(0, 300)));
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame();
    w.ShowFrame();
    w.FrameLabel("late").ShowFrame().End();
    return w;
}

}  // namespace clipmovie
