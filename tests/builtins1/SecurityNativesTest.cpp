// System.security in movies of given origins: the sandbox type the running movie reads
// and the grants it makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "support/InterpreterTest.h"

namespace {

using namespace snippets;

const std::string kSecurity = Static("System", "security");

class SecurityNatives : public InterpreterTest {
protected:
    // The traces of the script, run as the movie of the origin (null: its own file). Each
    // run writes a file of its own: a URL placed once keeps its sandbox.
    std::vector<std::string> RunFrom(const char* origin, const std::string& source, uint32_t attributes = 0,
                                     int version = 9) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.FileAttributes(attributes);
        w.DoAction(ActionAssembler::AssembleOrDie(source)).ShowFrame().End();
        const std::string path = WriteMovie(w, "movie" + std::to_string(++runs) + ".qvx");
        if (origin)
            player.OpenAs(path.c_str(), origin);
        else
            player.Open(path.c_str(), true);
        player.RunActions(0);
        return player.traces;
    }
    int runs = 0;
};

TEST_F(SecurityNatives, SandboxTypeByOrigin) {
    struct {
        const char* origin;
        uint32_t attributes;
        const char* expected;
    } const cases[] = {
        {nullptr, 0, "localWithFile"},
        {nullptr, 1, "localWithNetwork"},
        {"http://www.example.org/m.qvx", 0, "remote"},
        {"https://www.example.org/m.qvx", 1, "remote"},  // the network request counts only for local movies
        {"file:///movies/m.qvx", 0, "localWithFile"},
    };
    for (const auto& c : cases) {
        player.traces.clear();
        EXPECT_EQ(RunFrom(c.origin, kSecurity + Member("sandboxType") + kTrace, c.attributes),
                  std::vector<std::string>{c.expected})
            << (c.origin ? c.origin : "own file");
    }
}

TEST_F(SecurityNatives, GrantsAndThePolicyFileEntry) {
    const std::string script = Call(kSecurity, "allowDomain", "\"b.example\"") + kTrace +
                               Call(kSecurity, "allowDomain") + kTrace +
                               Call(kSecurity, "allowInsecureDomain", "\"*\"") + kTrace +
                               Call(kSecurity, "loadPolicyFile", "\"http://b.example/policy.xml\"") + kTrace +
                               Call(kSecurity, "loadPolicyFile") + kTrace;
    EXPECT_EQ(RunFrom("http://www.example.org/m.qvx", script),
              (std::vector<std::string>{"true", "false", "true", "true", "false"}));
}

}  // namespace
