// Files loaded into a clip through the loaders: movies by either signature, pictures
// shown at their size (a wide JPEG capped), sounds and data that is no movie.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "player/ClipProperties.h"
#include "support/BitmapWriter.h"
#include "support/ImageFileWriter.h"
#include "support/PlayerFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case writes its files into the fixture's folder, opens a main movie whose script asks for
// one of them, and then looks at the clip "holder". One player serves all cases of a test, so
// opening the next movie must replace what the last one left.
class LoaderClips : public PlayerTest {
protected:
    void WriteFile(const std::string& name, const Bytes& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A movie with a clip "holder" whose first frame runs the script.
    void OpenWithScript(const std::string& script, int version) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        MovieWriter empty(version);
        empty.ShowFrame();
        w.DefineSprite(1, empty);
        PlaceRecord holder;
        holder.flags = 0x2 | 0x20;
        holder.id = 1;
        holder.name = "holder";
        w.Place(holder);
        w.DoAction(ActionAssembler::AssembleOrDie(script + "\nStop"));
        w.ShowFrame().ShowFrame().End();
        // The order matters: Open makes the movie, RunActions runs the script that queues the
        // load, ProcessLoadRequests carries it out, and the running time lets the loaded content
        // show.
        player.Open(WriteMovie(w, "main.qvx").c_str(), true);
        player.RunActions(0);
        player.loading.ProcessLoadRequests(false);
        player.RunFor(clock, 300);
    }
    // Looked up afresh after each Open, since the main movie and its clips are new each time. Null
    // when the root or the clip is missing.
    Timeline* Holder() {
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        PlacedObject* holder = root ? root->ChildAtDepth(1) : nullptr;
        return holder ? holder->OwnTimeline() : nullptr;
    }
    double Property(Timeline* clip, int32_t index) {
        ScriptValue v;
        player.script.GetClipProperty(clip, index, &v);
        return player.script.ToNumber(v);
    }

    HeadlessMoviePlayer player;
};

Bytes Grey(int32_t width, int32_t height) { return Bytes(size_t(width) * size_t(height), 0x80); }

TEST_F(LoaderClips, LoadedFilesShowAtTheirSize) {
    MovieWriter child(8);
    child.SetFrameRect(0, 2000, 0, 1000);
    child.ShowFrame().ShowFrame().ShowFrame().End();
    WriteMovie(child, "child.qvx");
    Bytes mp3;
    // Four frames of 417 bytes, each a header with a zero body, so every header is followed by
    // another where its length says.
    for (int i = 0; i < 4; i++) {
        Bytes frame(417, 0);
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
        std::memcpy(frame.data(), header, 4);
        mp3.insert(mp3.end(), frame.begin(), frame.end());
    }
    WriteFile("wide.jpg", BitmapWriter::Jpeg(4000, 100, 1, Grey(4000, 100)));
    WriteFile("square.png", ImageFileWriter::Png(30, 20, std::vector<uint32_t>(600, 0xFF00FF00)));
    WriteFile("small.gif", ImageFileWriter::Gif(12, 7, {0, 0xFFFFFF}, Bytes(84, 1)));
    WriteFile("tune.mp3", mp3);
    WriteFile("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* name;
        const char* file;
        int version;
        bool replaced;   // the holder shows a loaded movie
        double width;    // pixels
        double height;
        int32_t frames;  // of the loaded movie
    } cases[] = {
        {"movie", "child.qvx", 9, true, 0, 0, 3},
        {"JPEG wider than 2880 pixels", "wide.jpg", 9, true, 2880, 100, 1},
        {"JPEG in a version 6 movie", "wide.jpg", 6, true, 2880, 100, 1},
        {"PNG", "square.png", 9, true, 30, 20, 1},
        {"GIF", "small.gif", 8, true, 12, 7, 1},
        {"PNG in a version 7 movie", "square.png", 7, true, 0, 0, 0},
        {"a sound is no clip load", "tune.mp3", 9, true, 0, 0, 0},
        {"text", "notes.txt", 9, true, 0, 0, 0},
        {"missing file", "absent.jpg", 9, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithScript("Push \"" + std::string(c.file) + "\" \"holder\"\nGetUrlByValue LoadClip", c.version);
        Timeline* holder = Holder();
        ASSERT_NE(holder, nullptr);
        Movie* movie = holder->GetMovie();
        // After a failed load the holder's timeline still belongs to the main movie, so having a
        // movie is not enough to count as replaced. Data of an unsuitable kind does replace it,
        // with a movie of 0 frames.
        const bool replaced = movie && movie != player.levels.MainMovie();
        EXPECT_EQ(replaced, c.replaced);
        if (!replaced) continue;
        EXPECT_EQ(movie->GetFrameCount(), c.frames);
        // These measure what is drawn, not the frame rectangle: child.qvx is 2000 by 1000 twips
        // but draws nothing and gives 0. The wide JPEG is cut to 2880 while its height stays 100.
        EXPECT_DOUBLE_EQ(Property(holder, kClipPropWidth), c.width);
        EXPECT_DOUBLE_EQ(Property(holder, kClipPropHeight), c.height);
    }
}

}  // namespace
