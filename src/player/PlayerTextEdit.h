#pragma once
// What the player gives the fields it edits: the system clipboard through the player's
// clipboard rules, the player's clock and double-click time, the insertion mode shared
// by every field, and links that become load requests of the field's movie.

#include "text/TextEditHost.h"

class MoviePlayer;

class PlayerEditHost : public TextEditHost {
public:
    explicit PlayerEditHost(MoviePlayer* player) : player(player) {}

    bool ClipboardHasText() override;
    std::string ClipboardText(int fileVersion) override;
    void SetClipboardText(const std::string& text, int fileVersion) override;
    bool IsLeadByte(uint8_t byte) const override;
    uint32_t Now() const override;
    uint32_t DoubleClickTime() const override;
    void FollowLink(TextFieldEngine& field, const std::string& url, const std::string& target) override;

private:
    MoviePlayer* player;
};
