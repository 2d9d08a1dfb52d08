// qvx-render --input driving a movie's clip events, its Key and Mouse listeners and a
// drag, as a reviewer would from the command line.
#include <gtest/gtest.h>

#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "support/ListenerScripts.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

// A stage of 100 x 50 pixels whose clip "c" (at 20, 0) traces its mouse and key events.
// Every frame traces its number and c's x; the first gives Key and Mouse their listeners
// and drags "c" with its centre locked.
std::string WriteMovie(const std::string& dir, int frames) {
    const int version = 9;
    MovieWriter w(version);
    w.SetFrameRect(0, 2000, 0, 1000).SetFrameRate(12);
    PlaceTracingClip(w, version, 400, 0,
                     {{kClipEventMouseDown, "mouseDown"}, {kClipEventMouseUp, "mouseUp"}, {kClipEventKeyDown, "keyDown"},
                      {kClipEventKeyUp, "keyUp"}});
    for (int i = 1; i <= frames; i++) {
        std::string script = "Push \"frame " + std::to_string(i) + "\"\nTrace\nPush \"c\" 0\nGetClipProperty\nTrace\n";
        if (i == 1) script += ListenerSource("Key") + ListenerSource("Mouse") + "Push 0 1 \"c\"\nStartDrag\n";
        w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame();
    }
    w.End();
    const std::string path = dir + "/dispatch.qvx";
    return w.WriteFile(path) ? path : std::string();
}

TEST(RenderDispatch, EventsReachClipsThenListenersAndTheDraggedClipFollows) {
    const std::string dir = ToolTestFolder("qvx-render-dispatch");
    const std::string movie = WriteMovie(dir, 5);
    const std::string events = WriteText(dir + "/events.txt",
                                         "frame 2 move 50 25\n"
                                         "frame 3 down\n"
                                         "frame 3 up\n"
                                         "frame 4 key-down 65 a\n"
                                         "frame 4 key-up 65\n");
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(events.empty());
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir +
                                         "' --quality low --trace --frame 5 --input '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    // The drag takes the clip to the pointer (the top-left corner until it moves) once
    // the next frame's scripts ran.
    EXPECT_EQ(r.out,
              "trace: frame 1\ntrace: 20\n"
              "trace: frame 2\ntrace: 20\ntrace: Mouse.onMouseMove\n"
              "trace: frame 3\ntrace: 50\ntrace: c.mouseDown\ntrace: Mouse.onMouseDown\ntrace: c.mouseUp\n"
              "trace: Mouse.onMouseUp\n"
              "trace: frame 4\ntrace: 50\ntrace: c.keyDown\ntrace: Key.onKeyDown\ntrace: c.keyUp\ntrace: Key.onKeyUp\n"
              "trace: frame 5\ntrace: 50\n" +
                  dir + "/frame-5.png\n");
}

}  // namespace

#endif
