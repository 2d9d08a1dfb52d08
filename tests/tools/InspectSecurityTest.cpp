// qvx-inspect --security: the sandbox of a movie by its origin and file attributes, and
// the trust answer for its path. The user's trust folder is pointed at a folder of the
// test through XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <string>

#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_INSPECT_PATH)

namespace {

// Writes a one-frame movie carrying `attributes` and gives back its path, or an empty string when
// the write fails, so the caller can check several movies in one assertion. The test passes 0, or
// 1 for a movie that requests the network.
std::string WriteMovieFile(const std::string& path, uint32_t attributes) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000);
    w.FileAttributes(attributes).ShowFrame().End();
    return w.WriteFile(path) ? path : std::string();
}

TEST(InspectSecurity, SandboxAndTrustByOrigin) {
    const std::string dir = ToolTestFolder("inspect-security");
    const std::string data = dir + "/data";
    const std::string trusted = dir + "/trusted";
    ASSERT_EQ(RunToolCaptured("mkdir -p '" + data + "/qvxplayer/#Security/KibraPlayerTrust' '" + trusted + "'").status, 0);
    // The listed folder and the path of t.qvx below are built from the same string, which is what
    // puts that movie under a trusted folder.
    ASSERT_FALSE(WriteText(data + "/qvxplayer/#Security/KibraPlayerTrust/test.cfg", trusted + "\n").empty());
    const std::string plain = WriteMovieFile(dir + "/plain.qvx", 0);
    const std::string network = WriteMovieFile(dir + "/network.qvx", 1);
    const std::string inTrust = WriteMovieFile(trusted + "/t.qvx", 1);
    ASSERT_FALSE(plain.empty() || network.empty() || inTrust.empty());
    // An empty `from` leaves out --from, so the file's own path decides. Otherwise the given
    // address replaces it for both answers: plain.qvx turns remote though it lies on disk, and
    // t.qvx loses its trust.
    struct {
        std::string file;
        std::string from;
        const char* sandbox;
        const char* trust;
    } const cases[] = {
        {plain, "", "localWithFile", "no"},
        {network, "", "localWithNetwork", "no"},
        {inTrust, "", "localTrusted", "yes"},
        {plain, "http://www.example.org/m.qvx", "remote", "no"},
        {inTrust, "file:///elsewhere/t.qvx", "localWithNetwork", "no"},  // its network request counts
    };
    for (const auto& c : cases) {
        // The assignment in front of the command holds for that one run, so the test's own
        // environment stays as it was.
        std::string command = "XDG_DATA_HOME='" + data + "' '" QVX_INSPECT_PATH "' --security ";
        if (!c.from.empty()) command += "--from '" + c.from + "' ";
        ToolOutput r = RunToolCaptured(command + "'" + c.file + "'");
        EXPECT_EQ(r.status, 0) << c.file << r.errors;
        // The newline in the searched text makes the value match up to its end, so a longer word
        // beginning the same way fails.
        EXPECT_NE(r.out.find(std::string("sandbox: ") + c.sandbox + "\n"), std::string::npos) << c.file << r.out;
        EXPECT_NE(r.out.find(std::string("trusted: ") + c.trust + "\n"), std::string::npos) << c.file << r.out;
    }
    // --from belongs to --security.
    EXPECT_EQ(RunToolCaptured("'" QVX_INSPECT_PATH "' --from http://a/ '" + plain + "'").status, 1);
}

}  // namespace

#endif
