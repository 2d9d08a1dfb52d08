// qvx-inspect [--block-size N] [--header] [--tags] [--dict] [--text] [--frames N] [--security [--from URL]] FILE
// Feeds a movie file to the receiver in blocks and prints what it made of it: the
// header, the tags, the dictionary, and the display tree and action queues after each
// of N frames of the main timeline; with --security, the sandbox the movie runs in (as
// if it came from URL with --from) and the trust answer for its path.
//
// Exits 0 when the file holds a movie header (a file cut short after it is shown as far
// as it goes), 1 for a usage error or an unreadable file, and 2 with a message when the
// receiver refused the file or the file ends within its header.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <algorithm>
#include <string>

#include "InspectSecurity.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "InspectText.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvx-inspect [--block-size N] [--header] [--tags] [--dict] [--text] [--frames N] [--security [--from URL]] FILE\n");
    return 1;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void PrintHeader(const Movie& movie) {
    const uint8_t* h = movie.GetHeaderBytes();
    int collected = movie.GetHeaderBytesCollected();
    char signature[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && i < collected; i++) signature[i] = (h[i] >= 0x20 && h[i] < 0x7f) ? char(h[i]) : '?';
    uint32_t fileLength = 0;
    if (collected >= 8) fileLength = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    bool parsed = movie.IsMovieHeaderParsed();
    Rect r = parsed ? movie.GetFrameRect() : Rect::FromPoints(0, 0, 0, 0);
    std::printf("signature: %s\n", signature);
    std::printf("version: %d\n", collected >= 4 ? int(h[3]) : 0);
    std::printf("file-length: %u\n", fileLength);
    std::printf("frame-rect: %d %d %d %d\n", r.xmin, r.xmax, r.ymin, r.ymax);
    std::printf("frame-rate: %g\n", parsed ? movie.GetFrameRate() : 0.0);
    std::printf("frame-interval-ms: %.3f\n", parsed ? movie.GetFrameInterval() : 0.0);
    std::printf("frame-count: %d\n", parsed ? movie.GetFrameCount() : 0);
    std::printf("loaded: %d\n", movie.GetLoaded());
    if (movie.GetFramesLoaded() == Movie::kFramesComplete)
        std::printf("frames-loaded: %d (all loaded)\n", movie.GetFramesLoaded());
    else
        std::printf("frames-loaded: %d\n", movie.GetFramesLoaded());
    std::printf("status: %d\n", movie.GetStatus());
}

// The tags of the main timeline, up to its end tag or the first one not present: where
// each starts, its code, the length of its body and its name.
void PrintTags(const Movie& movie) {
    if (!movie.IsMovieHeaderParsed()) return;
    TagReader r;
    r.Init(movie.GetData(), movie.GetFirstTagPosition(), movie.GetTotalLength());
    std::printf("%10s %4s %10s  %s\n", "offset", "code", "length", "name");
    for (;;) {
        int code = r.ReadTagHeader(movie.GetLoaded());
        if (code < 0) break;
        const char* name = TagNameOf(code);
        std::printf("%10d %4d %10d  %s\n", r.tagStart, code, r.tagEnd - r.position, name ? name : "-");
        if (code == kTagCodeEnd) break;
        r.position = r.tagEnd;
    }
}

void PrintRect(const Rect& r) {
    if (r.IsEmpty())
        std::printf("empty");
    else
        std::printf("%d %d %d %d", r.xmin, r.xmax, r.ymin, r.ymax);
}

// Each definition by id: kind, tag code, bounds, data offset and length, export name.
void PrintDictionary(const Movie& movie) {
    std::vector<const Definition*> all;
    movie.ForEachDefinition([&](const Definition* d) { all.push_back(d); });
    std::stable_sort(all.begin(), all.end(), [](const Definition* a, const Definition* b) { return a->id < b->id; });
    const uint8_t* base = movie.GetData();
    for (const Definition* d : all) {
        long offset = d->data && base && d->kind != kKindImport ? long(d->data - base) : -1;
        long length = d->data ? long(d->dataLength) : 0;
        std::printf("def %u kind %d tag %d bounds ", unsigned(d->id), int(d->kind), int(d->tagCode));
        PrintRect(d->bounds);
        std::printf(" data %ld %ld export %s\n", offset, length, d->exportName ? d->exportName : "-");
    }
}

// The path of a timeline's object by names from the root ("_root" for a movie).
std::string TimelinePath(const Timeline* t) {
    if (!t) return "-";
    if (t->IsMovieRoot()) return "_root";
    std::string path;
    for (const PlacedObject* o = t->GetOwnObject(); o && o->parent; o = o->parent) {
        if (o->timeline && o->timeline->IsMovieRoot() && o->OwnTimeline()) break;
        std::string part = o->hasName ? o->name : "@" + std::to_string(o->depth);
        path = path.empty() ? part : part + "." + path;
    }
    return "_root." + path;
}

void PrintTree(const PlacedObject* parent, int level) {
    for (const PlacedObject* o = parent->firstChild; o; o = o->nextSibling) {
        const Matrix& m = o->matrix;
        const ColorTransform& cx = o->Extra().colorTransform;
        std::printf("%*sdepth %d id %u kind %d name %s matrix %d %d %d %d %d %d cx %d %d %d %d %d %d %d %d ratio %u clip %u",
                    level * 2, "", o->depth, o->character ? unsigned(o->character->id) : 0u, int(o->Kind()),
                    o->hasName ? o->name.c_str() : "-", m.a, m.b, m.c, m.d, m.tx, m.ty, cx.redMultiplier, cx.greenMultiplier,
                    cx.blueMultiplier, cx.alphaMultiplier, cx.redOffset, cx.greenOffset, cx.blueOffset, cx.alphaOffset,
                    unsigned(o->Extra().ratio), unsigned(o->Extra().clipDepth));
        if (const Timeline* own = o->OwnTimeline()) std::printf(" frame %d", own->GetCurrentFrame());
        std::printf("\n");
        PrintTree(o, level + 1);
    }
}

void PrintQueue(const char* name, const ActionFifo& queue, const uint8_t* base) {
    for (const ActionFifoEntry* e = queue.head; e; e = e->next) {
        if (e->IsCancelled()) {
            std::printf("%s cancelled\n", name);
            continue;
        }
        long length = e->length == ActionFifoEntry::kUnlimited ? -1 : long(e->length);
        long offset = e->code && base ? long(e->code - base) : -1;
        std::printf("%s %s offset %ld length %ld event %d\n", name, TimelinePath(e->timeline).c_str(), offset, length,
                    int(e->event));
    }
}

// Steps the main timeline; the queued actions are printed, then dropped (nothing runs
// them here), so that clips waiting for their unload go.
void PrintFrames(Movie& movie, SceneRoot& scene, long frames) {
    for (long i = 0; i < frames; i++) {
        if (movie.GetCurrentFrame() < 0 && !movie.GetOwnObject())
            movie.GotoFrame(0, false);
        else
            scene.StepFrames();
        std::printf("frame %d\n", movie.GetCurrentFrame());
        PrintTree(&scene.root, 1);
        PrintQueue("init", scene.initQueue, movie.GetData());
        PrintQueue("construct", scene.constructQueue, movie.GetData());
        PrintQueue("priority", scene.priorityQueue, movie.GetData());
        PrintQueue("frame", scene.frameQueue, movie.GetData());
        scene.initQueue.Clear();
        scene.constructQueue.Clear();
        scene.priorityQueue.Clear();
        scene.frameQueue.Clear();
        scene.FinishPendingUnloads();
        if (movie.GetStatus() != 0) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long blockSize = 65536;
    bool header = false, tags = false, dict = false, text = false, security = false;
    const char* fromUrl = nullptr;
    long frames = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--block-size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            blockSize = std::strtol(argv[++i], &end, 10);
            if (!end || *end || blockSize <= 0 || blockSize > (1L << 30)) return Usage();
        } else if (std::strcmp(argv[i], "--header") == 0) {
            header = true;
        } else if (std::strcmp(argv[i], "--tags") == 0) {
            tags = true;
        } else if (std::strcmp(argv[i], "--dict") == 0) {
            dict = true;
        } else if (std::strcmp(argv[i], "--text") == 0) {
            text = true;
        } else if (std::strcmp(argv[i], "--security") == 0) {
            security = true;
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            fromUrl = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end || frames <= 0 || frames > 1000000) return Usage();
        } else if (argv[i][0] == '-' || path) {
            return Usage();
        } else {
            path = argv[i];
        }
    }
    if (!path) return Usage();
    if (fromUrl && !security) return Usage();
    if (!header && !tags && !dict && !text && !frames && !security) header = true;

    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, &file)) {
        std::fprintf(stderr, "qvx-inspect: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    Movie movie;
    for (size_t at = 0; at < file.size(); at += size_t(blockSize)) {
        size_t n = file.size() - at < size_t(blockSize) ? file.size() - at : size_t(blockSize);
        movie.ReceiveData(file.data() + at, int32_t(n));
    }
    // Judged before the frames run, which may empty the movie.
    const char* fault = MovieHeaderFault(movie);
    if (header) PrintHeader(movie);
    if (tags) PrintTags(movie);
    if (security && !fault) PrintSecurity(movie, path, fromUrl);
    if (frames || dict || text) {
        SceneRoot scene;
        movie.AttachToScene(&scene);
        if (frames)
            PrintFrames(movie, scene, frames);
        else
            movie.AdvanceToFrame(0x7fffffff);
        // After the frames, so that it shows what their tags defined.
        if (dict) PrintDictionary(movie);
        if (text) PrintTextFields(movie);
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    if (fault) {
        std::fprintf(stderr, "qvx-inspect: %s %s\n", path, fault);
        return 2;
    }
    return movie.GetStatus() == 0 ? 0 : 2;
}
