#pragma once
// Editing a field as a user would: a host with its own clipboard, clock and insertion
// mode, and key sequences written as text ("ab<left><shift-left>x").

#include <cstdint>
#include <string>
#include <vector>

#include "TextFieldFixture.h"
#include "text/TextEditHost.h"

namespace qvx::test {

class RecordingEditHost : public TextEditHost {
public:
    uint32_t Now() const override { return now; }
    void FollowLink(TextFieldEngine&, const std::string& url, const std::string& target) override {
        links.push_back(url + " " + target);
    }
    uint32_t now = 0;
    std::vector<std::string> links;
};

// Each <name> is a special key, "shift-" and "control-" prefixes hold those keys;
// every other byte is typed as a character.
inline std::vector<TextKey> KeysOf(const std::string& script) {
    struct Name {
        const char* name;
        int32_t code;
    };
    static const Name kNames[] = {
        {"left", TextKeyCode::kLeft},     {"right", TextKeyCode::kRight},       {"home", TextKeyCode::kHome},
        {"end", TextKeyCode::kEnd},       {"insert", TextKeyCode::kInsert},     {"delete", TextKeyCode::kDelete},
        {"clear", TextKeyCode::kClear},   {"backspace", TextKeyCode::kBackspace}, {"cut", TextKeyCode::kCut},
        {"copy", TextKeyCode::kCopy},     {"paste", TextKeyCode::kPaste},       {"all", TextKeyCode::kSelectAll},
        {"enter", TextKeyCode::kEnter},   {"up", TextKeyCode::kUp},             {"down", TextKeyCode::kDown},
        {"pageup", TextKeyCode::kPageUp}, {"pagedown", TextKeyCode::kPageDown}, {"space", TextKeyCode::kSpace},
    };
    std::vector<TextKey> keys;
    for (size_t i = 0; i < script.size(); ++i) {
        TextKey key;
        if (script[i] != '<') {
            key.code = uint8_t(script[i]);
            keys.push_back(key);
            continue;
        }
        const size_t close = script.find('>', i);
        std::string name = script.substr(i + 1, close - i - 1);
        i = close;
        for (const char* prefix : {"shift-", "control-"}) {
            const std::string p = prefix;
            if (name.compare(0, p.size(), p) != 0) continue;
            (p == "shift-" ? key.shift : key.control) = true;
            name = name.substr(p.size());
        }
        key.special = true;
        key.code = -1;
        for (const Name& n : kNames)
            if (name == n.name) key.code = n.code;
        keys.push_back(key);
    }
    return keys;
}

// A field of the fixed-width font with a host of its own; lines are 240 twips high.
struct EditedField : FieldUnderTest {
    RecordingEditHost host;

    EditedField(int version, uint32_t flags, const std::string& text, int32_t width = 1000, int32_t height = 4000)
        : FieldUnderTest(version, width, flags, text, nullptr, height) {
        field->SetEditHost(&host);
    }
    // Applies the keys; whether the last one was consumed.
    bool Press(const std::string& script) {
        bool consumed = false;
        for (const TextKey& key : KeysOf(script)) consumed = field->HandleKey(key);
        return consumed;
    }
    std::string Text() const { return field->TextUtf8(); }
};

}  // namespace qvx::test
