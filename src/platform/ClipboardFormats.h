#pragma once
// The player's clipboard rules over the window system's clipboard: plain text by script
// version (system code page before 6, Unicode from 6 on), carriage returns dropped on
// reading, and the player's own rich text beside the plain text, held in this process.

#include <string>

#include "platform/PlatformWindow.h"

class ClipboardFormats {
public:
    static constexpr const char* kRichTextFormatName = "Ormic Kibra Player Rich Text";

    explicit ClipboardFormats(ClipboardBackend& backend) : backend(backend) {}

    bool HasText();
    // The text as the script version reads it; empty when there is none. The result
    // stays valid until the next read.
    const std::string& GetPlainText(int scriptVersion);
    // The rich form's bytes: kept in this process, and given only while the system
    // clipboard still holds the plain text put with them; false otherwise.
    bool GetRichText(std::string* out);
    void SetPlainText(const std::string& text, int scriptVersion);
    void SetPlainAndRichText(const std::string& plain, const std::string& rich);

private:
    ClipboardBackend& backend;
    std::string lastPlainText;
};
