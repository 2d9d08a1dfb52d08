#pragma once
// What a text field asks of its player while it is edited: the player-wide insertion
// mode, the clipboard, the clock and double-click time, the system's lead bytes and
// where links go. The base class answers for a field without a player: its clipboard
// lives in memory, its clock stands still and its links go nowhere.

#include <cstdint>
#include <string>

class TextFieldEngine;

// A key event for a focused field: a character (a UTF-16 unit, or a code-page unit
// below file version 6), or one of the special codes below.
struct TextKey {
    int32_t code = 0;
    bool special = false;
    bool shift = false;
    bool control = false;
};

namespace TextKeyCode {
constexpr int32_t kLeft = 1, kRight = 2, kHome = 3, kEnd = 4, kInsert = 5, kDelete = 6, kClear = 7,
                  kBackspace = 8, kCut = 9, kCopy = 10, kPaste = 11, kSelectAll = 12, kEnter = 13, kUp = 14,
                  kDown = 15, kPageUp = 16, kPageDown = 17, kSpace = 32;
}

// The edit-menu states a field offers.
namespace EditMenuFlag {
constexpr uint32_t kCut = 0x02, kCopy = 0x04, kPaste = 0x08, kClear = 0x10, kSelectAll = 0x20;
}

class TextEditHost {
public:
    virtual ~TextEditHost() = default;

    // The one host of fields without a player.
    static TextEditHost& Inert();

    // Off means overwrite.
    virtual bool InsertionMode() const { return insertionMode; }
    virtual void ToggleInsertionMode() { insertionMode = !insertionMode; }

    // Plain text: UTF-8 from file version 6, code-page bytes below.
    virtual bool ClipboardHasText() { return hasText; }
    virtual std::string ClipboardText(int fileVersion) {
        (void)fileVersion;
        return hasText ? text : std::string();
    }
    virtual void SetClipboardText(const std::string& value, int fileVersion) {
        (void)fileVersion;
        text = value;
        hasText = true;
    }

    // Whether a byte of the system code page starts a double-byte character.
    virtual bool IsLeadByte(uint8_t byte) const {
        (void)byte;
        return false;
    }
    // Milliseconds on the player's clock.
    virtual uint32_t Now() const { return 0; }
    virtual uint32_t DoubleClickTime() const { return kDefaultDoubleClickTime; }
    // A followed link that is not for the field's script: a load request.
    virtual void FollowLink(TextFieldEngine& field, const std::string& url, const std::string& target) {
        (void)field;
        (void)url;
        (void)target;
    }

    static constexpr uint32_t kDefaultDoubleClickTime = 500;

private:
    bool insertionMode = true;
    bool hasText = false;
    std::string text;
};
