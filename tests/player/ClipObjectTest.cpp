// Script objects of clips once their clip has gone: however the clip leaves (a script, a
// frame's remove tag, its level unloaded, a movie loaded into it, or taken out of the
// scene while it still exists), the old object answers
// no timeline and reaches none of its variables, and the clip placed again under the same
// path gets an object of its own that works.
#include <functional>

#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/ScriptTestPlayer.h"

namespace {

// Builds small clip trees in a headless player and follows the script object of a clip through the
// clip's removal and its placing again. LoadMain comes first, since the other helpers reach the
// scene through the main movie it fills. The test then takes the object of each listed path, sets
// a variable through the path's clip, removes the clips and asks the old objects again. Last it
// places clips under the same paths and expects other objects, with no trace of the old variable.
class ClipWorld {
public:
    // The destructor body runs before the members are destroyed, so a detached clip is deleted
    // while player still exists. In the cases that detach nothing the pointer is null and delete
    // does nothing.
    ~ClipWorld() {
        delete aside;
    }
    // Level 0 holds "a" with child "b"; frame 1 runs frame1, frame 2 (when asked) holds
    // the tags of frame2.
    void LoadMain(const std::string& frame1, const std::function<void(MovieWriter&)>& frame2) {
        MovieWriter w(6);
        PlaceClipA(w, 6, {"b"});
        if (!frame1.empty()) w.DoAction(ActionAssembler::AssembleOrDie(frame1));
        w.ShowFrame();
        // An empty function, which is what nullptr in a case becomes, leaves the movie with a
        // single frame; NextMainFrame is of use only when this second frame was written.
        if (frame2) {
            frame2(w);
            w.ShowFrame();
        }
        w.End();
        LoadInto(player.levels.MainMovie(), w);
        // Runs what frame 1 queued. The case that duplicates a clip depends on it, because "/a/c"
        // exists only once that script has run.
        player.RunActions(0);
    }
    void LoadLevel2() {
        MovieWriter w(6);
        PlaceClipA(w, 6, {"b"}).ShowFrame().End();
        LoadInto(player.levels.GetOrCreateLevel(2, false, false), w);
    }
    void NextMainFrame() {
        // Frames count from 0 here: LoadInto goes to 0 for the first frame, so 1 is the one frame2
        // wrote.
        player.levels.MainMovie()->GotoFrame(1, false);
        player.RunActions(0);
    }
    Timeline* Clip(const char* path) { return player.script.ResolveTargetClip(nullptr, path, nullptr); }
    PlacedObject* Place(const char* parentPath, uint16_t id, int32_t depth, const char* name) {
        // A null path stands for the main timeline, where "a" itself is placed.
        Timeline* parent = parentPath ? Clip(parentPath) : player.levels.MainMovie();
        PlacementData data;
        data.flags = PlacementData::kCharacter | PlacementData::kName;
        // Ids are those PlaceClipA defined in the main movie: 1 is the sprite holding "b", 2 the
        // empty sprite.
        data.character = player.levels.MainMovie()->FindDefinition(id);
        data.depth = depth;
        data.hasName = true;
        data.name = name;
        data.version = 6;
        // Null when the parent path or the id finds nothing. The cases ignore the result, and a
        // failed placing shows up later when the path does not resolve.
        return parent && data.character ? player.scene.PlaceObject(parent->GetOwnObject(), data) : nullptr;
    }
    bool HasVariable(const std::string& path) {
        ScriptValue v;
        // The variable is addressed by path, so "/a/b" asks for "/a/b:v"; only the answer whether
        // it was found counts, not the value.
        return player.script.GetVariable(player.levels.MainMovie(), player.script.Intern((path + ":v").c_str()), &v,
                                         nullptr, nullptr);
    }
    void SetVariable(Timeline* clip) {
        ScriptValue v;
        v.SetBoolean(true);
        player.script.SetVariable(clip, player.script.Intern("v"), v);
    }

    HeadlessMoviePlayer player;
    PlacedObject* aside = nullptr;  // out of the scene, still there

private:
    static void LoadInto(Movie* movie, const MovieWriter& w) {
        ASSERT_NE(movie, nullptr);
        std::vector<uint8_t> bytes = w.Finish();
        // The whole movie arrives in one piece, so its first frame can be entered right after.
        movie->ReceiveData(bytes.data(), int32_t(bytes.size()));
        movie->GotoFrame(0, false);
    }
};

TEST(ClipObjects, OldObjectsOfGoneClipsAnswerNothingAndNewClipsGetTheirOwn) {
    struct Case {
        const char* what;
        std::string frame1;
        std::function<void(MovieWriter&)> frame2;
        bool level2;
        std::vector<const char*> gone;  // paths whose clips go
        std::function<void(ClipWorld&)> remove;
        std::function<void(ClipWorld&)> placeAgain;
    };
    const Case cases[] = {
        {"removed by a script", "Push \"/a/b\"\nPush \"c\"\nPush 16384\nDuplicateClip",
         [](MovieWriter& w) { w.DoAction(ActionAssembler::AssembleOrDie("Push \"/a/c\"\nRemoveClip")); }, false,
         {"/a/c"}, [](ClipWorld& world) { world.NextMainFrame(); },
         [](ClipWorld& world) { world.Place("/a", 2, 16384, "c"); }},
        {"removed by a frame's remove tag", "", [](MovieWriter& w) { w.RemoveObject2(1); }, false, {"/a", "/a/b"},
         [](ClipWorld& world) { world.NextMainFrame(); },
         [](ClipWorld& world) {
             // Parent first: placing "b" resolves "/a", and Place returns null when that fails.
             world.Place(nullptr, 1, 1, "a");
             world.Place("/a", 2, 1, "b");
         }},
        {"its level unloaded", "", nullptr, true, {"_level2/a", "_level2/a/b"},
         [](ClipWorld& world) { world.player.levels.RemoveLevel(2); }, [](ClipWorld& world) { world.LoadLevel2(); }},
        {"taken out of the scene but not yet destroyed", "", nullptr, false, {"/a/b"},
         [](ClipWorld& world) {
             // Taken before the detach, because the path no longer leads to the clip afterwards.
             // ClipWorld's destructor deletes it.
             world.aside = world.Clip("/a/b")->GetOwnObject();
             world.player.scene.DetachChild(world.aside);
         },
         [](ClipWorld& world) { world.Place("/a", 2, 1, "b"); }},
        {"a movie loaded into it", "", nullptr, false, {"/a", "/a/b"},
         [](ClipWorld& world) {
             // Loading replaces what "/a" stands for and keeps the path, so only "b" has to be
             // placed again, while "/a" must already resolve to a clip with a new object.
             ASSERT_NE(world.player.levels.LoadMovieIntoClip(world.Clip("/a")->GetOwnObject(), "x.qvx"), nullptr);
         },
         [](ClipWorld& world) { world.Place("/a", 2, 1, "b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipWorld world;
        world.LoadMain(c.frame1, c.frame2);
        if (c.level2) world.LoadLevel2();
        std::vector<ActionObject*> old;
        // The same objects as script values, to ask ClipOfValue as well as ClipOf. Declared after
        // world, they are destroyed before its player.
        std::vector<ScriptValue> held(c.gone.size());
        for (size_t i = 0; i < c.gone.size(); ++i) {
            Timeline* clip = world.Clip(c.gone[i]);
            ASSERT_NE(clip, nullptr) << c.gone[i];
            old.push_back(world.player.GetClipObject(clip));
            ASSERT_NE(old.back(), nullptr);
            ASSERT_EQ(world.player.ClipOf(old.back()), clip);
            held[i].SetObject(old.back());
            world.SetVariable(clip);
            // Shows that the variable can be reached while the clip lives; without this, not
            // finding it after the removal would prove nothing.
            ASSERT_TRUE(world.HasVariable(c.gone[i])) << c.gone[i];
        }
        c.remove(world);
        for (size_t i = 0; i < c.gone.size(); ++i) {
            EXPECT_EQ(old[i]->GetTimeline(), nullptr) << c.gone[i];
            EXPECT_EQ(world.player.ClipOf(old[i]), nullptr) << c.gone[i];
            EXPECT_EQ(world.player.ClipOfValue(held[i]), nullptr) << c.gone[i];
            EXPECT_FALSE(world.HasVariable(c.gone[i])) << c.gone[i];
        }
        c.placeAgain(world);
        for (size_t i = 0; i < c.gone.size(); ++i) {
            Timeline* again = world.Clip(c.gone[i]);
            ASSERT_NE(again, nullptr) << c.gone[i];
            ActionObject* fresh = world.player.GetClipObject(again);
            ASSERT_NE(fresh, nullptr);
            // The old object still exists at this point, so a different address does mean a second
            // object.
            EXPECT_NE(fresh, old[i]) << c.gone[i];
            EXPECT_EQ(world.player.ClipOf(fresh), again) << c.gone[i];
            EXPECT_EQ(old[i]->GetTimeline(), nullptr) << c.gone[i];
            EXPECT_FALSE(world.HasVariable(c.gone[i])) << "the old variable stays with the old clip: " << c.gone[i];
            // Setting the variable anew shows that the path is usable again, not merely empty.
            world.SetVariable(again);
            EXPECT_TRUE(world.HasVariable(c.gone[i])) << c.gone[i];
        }
        // Pruning lets go of the old objects and keeps the new ones.
        world.player.ObjectHost().PruneClipObjects();
        for (const char* path : c.gone) EXPECT_NE(world.player.ObjectHost().ExistingClipObject(world.Clip(path)), nullptr);
    }
}

}  // namespace
