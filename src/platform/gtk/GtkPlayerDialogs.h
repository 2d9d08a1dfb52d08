#pragma once
// The player's own dialogs over GTK 3: the security warning, with its texts shortened to
// the width of their labels in the labels' font.

#include <gtk/gtk.h>

#include "platform/PlayerDialogs.h"
#include "platform/TextMeasurer.h"

// Measures in the font of a widget (through its Pango context).
class PangoTextMeasurer final : public TextMeasurer {
public:
    // False when there is no widget.
    bool Attach(GtkWidget* widget);
    int32_t LineHeight() override;
    int32_t TextWidth(const std::string& utf8) override;

private:
    GtkWidget* widget = nullptr;
};

class GtkPlayerDialogs final : public PlayerDialogs {
public:
    // The width, in pixels, the two texts of the warning are shortened to.
    static constexpr int32_t kWarningTextWidth = 360;
    // Response ids of the warning's buttons.
    static constexpr gint kResponseContinue = 1;
    static constexpr gint kResponseSettings = 2;

    int32_t RunSecurityWarning(PlatformWindow* owner, const SecurityWarningRequest& request) override;
    // Printing has no backend here yet: no printer can be chosen.
    bool RunPrintDialog(PlatformWindow* owner, PrintDialogRequest& request) override;
};
