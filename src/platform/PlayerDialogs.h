#pragma once
// The player's own small dialogs beyond the window's message boxes: the security
// warning and the print dialog. The base makes no dialog (a host without them); the GTK
// backend shows real ones and tests record what was asked.

#include <cstdint>
#include <string>

class PlatformWindow;

// A print job as the player's print code hands it to the dialog.
struct PrintContext {
    int32_t firstPage = 0;
    int32_t lastPage = 0;
    int32_t fromPage = 0;
    int32_t toPage = 0;
    uint8_t noPageNumbers = 0;
    void* printer = nullptr;  // the chosen printer's device (the print backend's), or null
};

// What the print dialog is opened with and gives back.
struct PrintDialogRequest {
    bool returnPrinter = true;
    bool noPageNumbers = false;
    uint16_t fromPage = 0;
    uint16_t toPage = 0;
    uint16_t minPage = 0;
    uint16_t maxPage = 0;
    uint16_t copies = 1;
    void* printer = nullptr;
};

struct SecurityWarningRequest {
    std::string caption;
    std::string path;   // the movie that asked
    std::string other;  // what it asked to reach
    bool otherIsPath = false;
};

class PlayerDialogs {
public:
    static constexpr int32_t kWarningContinue = 1;
    static constexpr int32_t kWarningSettings = 2;

    virtual ~PlayerDialogs() = default;
    // The modal warning owned by the window: 1 to go on, 2 for the settings; 0 or -1 when
    // no dialog could be made.
    virtual int32_t RunSecurityWarning(PlatformWindow* owner, const SecurityWarningRequest& request) {
        (void)owner;
        (void)request;
        return -1;
    }
    // The modal print dialog: true when a printer was chosen (the request then holds the
    // pages and the printer); false when cancelled or unavailable.
    virtual bool RunPrintDialog(PlatformWindow* owner, PrintDialogRequest& request) {
        (void)owner;
        (void)request;
        return false;
    }
};
