#pragma once
// The keyboard shortcuts of a real GTK window as GTK holds them, and key presses sent
// through GTK's own event handling (the path a typed key takes).

#include <gtk/gtk.h>

#include <ostream>
#include <vector>

struct RegisteredKey {
    guint keyval;
    GdkModifierType modifiers;
    bool operator==(const RegisteredKey&) const = default;
    bool operator<(const RegisteredKey& other) const {
        return keyval != other.keyval ? keyval < other.keyval : modifiers < other.modifiers;
    }
};

// As GTK names it: "<Primary>minus".
void PrintTo(const RegisteredKey& key, std::ostream* out);

// Every accelerator of the window's accelerator groups, sorted.
std::vector<RegisteredKey> RegisteredAccelerators(GtkWidget* topLevel);

// Delivers a press and a release of the key to the window as the display would; false
// when the display's key map has no key for it.
bool PressKey(GtkWidget* topLevel, guint keyval, GdkModifierType modifiers);
