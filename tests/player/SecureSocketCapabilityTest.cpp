#include <gtest/gtest.h>

#include <string>

#include "player/HeadlessMoviePlayer.h"

namespace {

// The player reports secure sockets as the provider finds them: OpenSSL is linked and
// starts, so the capabilities text ends in "&TLS=t".
TEST(SecureSocketCapability, PlayerReportsTheProvider) {
    HeadlessMoviePlayer player;
    player.globals.RebuildCapabilitiesText();
    const std::string& text = player.globals.CapabilitiesText();
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(text.size() - 6), "&TLS=t") << text;
}

}  // namespace
