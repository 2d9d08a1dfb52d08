// The player's prompt-allowed byte reaches the one local-access question: while a
// PromptFlagScope clears it, a provisional local movie is refused without a word to the
// user; once the scope ends, the same check asks.
#include <gtest/gtest.h>

#include "player/HeadlessMoviePlayer.h"
#include "security/SecurityContext.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityScopeGuard.h"

namespace {

class AskingPlayer : public HeadlessMoviePlayer {
public:
    int ShowHostDialog(const char* requester, const char* target, const char*) override {
        if (requester && target) questions++;
        return 1;
    }
    int32_t questions = 0;
};

TEST(PromptScope, ClearedPromptByteKeepsTheQuestionFromTheUser) {
    for (bool cleared : {true, false}) {
        SCOPED_TRACE(cleared);
        AskingPlayer player;
        SecurityContextTable& table = player.sandbox.Table();
        SecurityContext* page = table.FindOrCreateProvisional("file:///movies/page.qvx");
        SecurityContext* movie =
            table.FindOrCreateWithVersion("file:///movies/other.qvx", 7, false, SecurityContextTable::kRequestLocal);
        ASSERT_TRUE(page && movie);
        {
            PromptFlagScope prompt(player.sandbox, cleared ? 0 : 1);
            EXPECT_FALSE(page->CanAccess(movie));
        }
        EXPECT_EQ(player.questions, cleared ? 0 : 1);
        EXPECT_EQ(player.sandbox.permissions.promptAllowed, 1);
        EXPECT_FALSE(page->CanAccess(movie));
        EXPECT_EQ(player.questions, 1);  // asked once per player at the most
    }
}

}  // namespace
