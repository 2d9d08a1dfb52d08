// scripts/play called from another folder: a relative movie is taken from that folder,
// and a file that is no movie gets one line saying why, after which the player still
// starts. A built tree stands in for the Release build, with a player that only prints
// what it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "asm-lib/MovieWriter.h"
#include "support/RenderHarness.h"
#include "support/ToolRun.h"

#if defined(QVX_PLAY_SCRIPT_PATH) && defined(QVX_INSPECT_PATH) && defined(QVX_MAKE_DEMO_PATH)

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// `build` holds the two tools the script runs and a player that prints its arguments;
// `caller` holds the movies the cases name.
bool MakeFolders(const std::string& build, const std::string& caller) {
    const std::string folders = "rm -rf " + Quoted(build) + " " + Quoted(caller) + " && mkdir -p " +
                                Quoted(build + "/bin") + " " + Quoted(build + "/tools/qvx-inspect") + " " +
                                Quoted(build + "/tools/make-demo") + " " + Quoted(caller + "/movies") + " && ln -s " +
                                Quoted(QVX_INSPECT_PATH) + " " + Quoted(build + "/tools/qvx-inspect/") + " && ln -s " +
                                Quoted(QVX_MAKE_DEMO_PATH) + " " + Quoted(build + "/tools/make-demo/");
    if (RunTool(folders) != 0) return false;
    const std::string player = build + "/bin/qvxplayer";
    if (!WriteText(player, "#!/bin/sh\nprintf 'player:'; printf ' [%s]' \"$@\"; echo\n")) return false;
    if (chmod(player.c_str(), 0755) != 0) return false;
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.ShowFrame().End();
    return w.WriteFile(caller + "/movies/ok.qvx") && WriteText(caller + "/notes.txt", "hello, this is no movie\n") &&
           WriteText(caller + "/empty.qvx", "");
}

struct PlayCase {
    const char* name;
    // CALLER and BUILD stand for the two folders.
    const char* argument;  // null: none
    const char* player;    // what the player is given
    const char* message;   // the script's line before the player starts ("": none); null: the header
};
std::ostream& operator<<(std::ostream& out, const PlayCase& c) { return out << c.name; }

std::string Expand(std::string text, const std::string& caller, const std::string& build) {
    for (size_t at; (at = text.find("CALLER")) != std::string::npos;) text.replace(at, 6, caller);
    for (size_t at; (at = text.find("BUILD")) != std::string::npos;) text.replace(at, 5, build);
    return text;
}

class PlayScriptTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayScriptTest, StartsThePlayerWithTheMovieFromTheCallersFolder) {
    const PlayCase& c = GetParam();
    // Absolute, since the script runs in another folder.
    char* output = realpath(TestOutputFolder().c_str(), nullptr);
    ASSERT_NE(output, nullptr);
    const std::string top = std::string(output) + "/play-script-" + c.name;
    std::free(output);
    const std::string build = top + "/build", caller = top + "/caller";
    ASSERT_TRUE(MakeFolders(build, caller));
    std::string command = "cd " + Quoted(caller) + " && QVX_PLAY_BUILD=" + Quoted(build) + " " +
                          Quoted(QVX_PLAY_SCRIPT_PATH);
    if (c.argument) command += " " + Quoted(Expand(c.argument, caller, build));
    std::string out;
    // The script's own lines go to its standard error.
    EXPECT_EQ(RunTool("{ " + command + " 2>&1; }", &out), 0);
    const std::string player = "player: [" + Expand(c.player, caller, build) + "]\n";
    if (c.message) {
        EXPECT_EQ(out, (*c.message ? "play: " + Expand(c.message, caller, build) + "\n" : "") + player);
        return;
    }
    EXPECT_EQ(out.rfind("signature: XVQ\n", 0), 0u) << out;
    EXPECT_EQ(out.find("play: "), std::string::npos) << out;
    ASSERT_GE(out.size(), player.size());
    EXPECT_EQ(out.substr(out.size() - player.size()), player);
}

const PlayCase kPlayCases[] = {
    {"RelativeMovie", "movies/ok.qvx", "CALLER/movies/ok.qvx", nullptr},
    {"AbsoluteMovie", "CALLER/movies/ok.qvx", "CALLER/movies/ok.qvx", nullptr},
    {"DemoWhenNoneGiven", nullptr, "BUILD/demo.qvx", nullptr},
    {"MissingFile", "missing.qvx", "CALLER/missing.qvx", "CALLER/missing.qvx: no such file"},
    {"Folder", "movies", "CALLER/movies", "CALLER/movies is a folder, not a movie"},
    {"NotAMovie", "notes.txt", "CALLER/notes.txt",
     "CALLER/notes.txt is not a movie: it does not begin with a movie header"},
    {"EmptyFile", "empty.qvx", "CALLER/empty.qvx", "CALLER/empty.qvx is empty"},
    // The player tells a URL from a path and opens it or says why not.
    {"Url", "http://example.org/a.qvx", "http://example.org/a.qvx", ""},
};
INSTANTIATE_TEST_SUITE_P(PlayScript, PlayScriptTest, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
