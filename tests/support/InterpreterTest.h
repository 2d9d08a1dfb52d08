#pragma once
// Running assembled scripts in a headless player: as the first frame's actions of a
// movie of a chosen version, or as raw code queued from an exact-size buffer (so that
// the sanitizer sees any read past the code).

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/PlayerFixtures.h"

// A headless player that keeps what the URL requests asked for instead of loading.
class ScriptTestPlayer : public HeadlessMoviePlayer {
public:
    struct Request {
        std::string url, target, body;
        uint32_t flags;
    };
    void HandleLoadRequest(LoadRequest& request) override {
        std::string body(reinterpret_cast<const char*>(request.PostData() ? request.PostData() : reinterpret_cast<const uint8_t*>("")),
                         size_t(request.PostData() ? request.PostLength() : 0));
        requests.push_back({request.Url() ? request.Url() : "", request.Target() ? request.Target() : "", body,
                            request.fields.flags});
    }
    std::vector<Request> requests;
};

class InterpreterTest : public PlayerTest {
protected:
    // The movie's first frame runs each script as one action tag, in order.
    std::vector<std::string> RunScripts(const std::vector<std::string>& sources, int version = 9) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        for (const std::string& source : sources) w.DoAction(ActionAssembler::AssembleOrDie(source));
        w.ShowFrame().ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        player.RunActions(0);
        return player.traces;
    }
    std::vector<std::string> Run(const std::string& source, int version = 9) { return RunScripts({source}, version); }

    // Queues the bytes as one frame-action entry of exactly their length and runs it.
    void QueueRaw(const std::vector<uint8_t>& code) {
        buffers.push_back(std::make_unique<uint8_t[]>(code.size()));
        std::copy(code.begin(), code.end(), buffers.back().get());
        player.scene.frameQueue.Add(buffers.back().get(), 0, nullptr, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                    int32_t(code.size()));
    }

    ScriptTestPlayer player;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
};

// A script that stops (memory ran out, a limit was met) stops only the scripts that run:
// the movie goes on and frame 2's script still runs.
class ScriptStopTest : public InterpreterTest {
protected:
    // Runs frame 1's script, then ticks to frame 2.
    void PlayTwoFrames(const std::string& first, int version = 9) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie(first)).ShowFrame();
        w.DoAction(ActionAssembler::AssembleOrDie("Push \"next frame\"\nTrace")).ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        player.RunActions(0);
        player.timing.Tick(true);
    }
    void ExpectThePlayerWentOn() {
        ASSERT_FALSE(player.traces.empty());
        EXPECT_EQ(player.traces.back(), "next frame");
        EXPECT_FALSE(player.IsAborting());
        EXPECT_TRUE(player.hostCommands.empty()) << "no abort, so no quit";
        EXPECT_FALSE(player.outOfMemory.IsRaised());
        EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
        EXPECT_EQ(player.actionStack.Count(), 0u);
        EXPECT_EQ(player.TopScriptFrame(), nullptr);
    }
};

// One script and the texts it traces.
struct TraceCase {
    const char* name;
    const char* source;
    std::vector<std::string> traces;
    int version = 9;
};

inline std::ostream& operator<<(std::ostream& out, const TraceCase& c) { return out << c.name; }
