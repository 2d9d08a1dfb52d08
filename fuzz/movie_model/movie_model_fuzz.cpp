// Arbitrary tag streams through the receiver, the dictionary, the timelines and the
// display list: the movie is stepped for up to 100 frames with jumps back and forth,
// clip events, button tracking, duplicates and unloads in between.
//
// Input: byte 0 holds the version (low 4 bits + 1) and options (0x10 compressed-free
// raw file: the rest is a whole file; 0x20 feed in blocks of 7 bytes); byte 1 the frame
// count to step (mod 101); byte 2 a jump target; the rest is the tag stream, behind a
// movie header made here (or the whole file with 0x10).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"

namespace {

class FuzzPlayer : public MoviePlayerHooks {
public:
    void SetAbortFlag() override { aborted = true; }
    bool IsAborting() const override { return aborted; }
    bool HasHandlerMethod(Timeline&, int index) const override { return index == 10 || index == 2; }
    bool aborted = false;
};

void Drain(SceneRoot& scene) {
    scene.initQueue.Clear();
    scene.constructQueue.Clear();
    scene.priorityQueue.Clear();
    scene.frameQueue.Clear();
    scene.FinishPendingUnloads();
}

// Clip events, a duplicate and an unload on the root's children.
void Poke(Movie& movie, int step) {
    PlacedObject* root = movie.GetOwnObject();
    if (!root) return;
    int n = 0;
    // The pointer over one of the first children (or none), the mouse up or down.
    PlacedObject* hit = root->firstChild;
    for (int i = 0; hit && i < step % 4; i++) hit = hit->nextSibling;
    movie.GetScene()->TrackButtonMouse(step % 5 == 3 ? nullptr : hit, (step & 2) != 0, step & 1);
    for (PlacedObject* c = root->firstChild; c && n < 8; c = c->nextSibling, n++) {
        Timeline* own = c->OwnTimeline();
        if (!own) continue;
        own->clipActions.Dispatch(kClipEventPress);
        own->clipActions.Dispatch(kClipEventKeyPress, uint8_t(step));
        if (step % 5 == 1) {
            movie.DuplicateClip(own, "copy", 100 + step, nullptr);
            break;  // the list changed
        }
        if (step % 11 == 4) {
            movie.UnloadChildClip(own, (step & 1) != 0);
            break;
        }
        if (step % 13 == 6) {
            c->RemoveChildrenWithUnload();
            break;
        }
        if (step % 17 == 8 && c->firstChild) {
            root->InsertChild(c->firstChild, step % 3);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int version = (data[0] & 0x0f) + 1;
    bool wholeFile = (data[0] & 0x10) != 0;
    size_t block = (data[0] & 0x20) ? 7 : size;
    int frames = data[1] % 101;
    int jump = data[2];
    std::vector<uint8_t> file;
    if (wholeFile) {
        file.assign(data + 3, data + size);
    } else {
        size_t total = 8 + 5 + (size - 3);
        file = {'X', 'V', 'Q', uint8_t(version), uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16),
                uint8_t(total >> 24), 0x00, 0x00, 12, 10, 0};
        file.insert(file.end(), data + 3, data + size);
    }

    FuzzPlayer player;
    MovieServices services;
    services.player = &player;
    Movie movie(services);
    movie.SetMaxTotalLength(1 << 20);
    {
        SceneRoot scene(&player);
        movie.AttachToScene(&scene);
        for (size_t at = 0; at < file.size(); at += block) {
            size_t n = file.size() - at < block ? file.size() - at : block;
            movie.ReceiveData(file.data() + at, int32_t(n));
        }
        movie.GotoFrame(0, false);
        for (int i = 0; i < frames && !player.aborted; i++) {
            if (i % 9 == 5) {
                movie.GotoAndStop(jump % 16);
                movie.Play(true);
            } else {
                scene.StepFrames();
            }
            Poke(movie, i);
            scene.BroadcastClipEvent(i & 1 ? kClipEventMouseDown : kClipEventKeyUp);
            Drain(scene);
        }
        movie.FindFrameLabel("_down", 0, false);
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    return 0;
}
