/*
 * Reads back the shortcuts a GTK window has registered and feeds it synthetic key events. The
 * reading side walks the window's accelerator groups and returns a sorted list that can be
 * compared whole. The pressing side needs a realized window, because both the display and its key
 * map are reached through the GdkWindow.
 */
#include "GtkKeys.h"

#include <algorithm>

void PrintTo(const RegisteredKey& key, std::ostream* out) {
    gchar* name = gtk_accelerator_name(key.keyval, key.modifiers);
    *out << name;
    // gtk_accelerator_name returns a newly allocated string that the caller must free.
    g_free(name);
}

std::vector<RegisteredKey> RegisteredAccelerators(GtkWidget* topLevel) {
    std::vector<RegisteredKey> keys;
    for (GSList* group = gtk_accel_groups_from_object(G_OBJECT(topLevel)); group; group = group->next) {
        gtk_accel_group_find(
            GTK_ACCEL_GROUP(group->data),
            [](GtkAccelKey* key, GClosure*, gpointer out) -> gboolean {
                // The mask drops lock and other incidental bits, so equal shortcuts compare equal.
                static_cast<std::vector<RegisteredKey>*>(out)->push_back(
                    RegisteredKey{key->accel_key, GdkModifierType(key->accel_mods & gtk_accelerator_get_default_mod_mask())});
                // TRUE would end the search at the first key; FALSE visits all of them.
                return FALSE;
            },
            &keys);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool PressKey(GtkWidget* topLevel, guint keyval, GdkModifierType modifiers) {
    GdkWindow* window = gtk_widget_get_window(topLevel);
    if (!window) return false;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count) ||
        count < 1) {
        g_free(entries);
        return false;
    }
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event owns a reference to its window, which gdk_event_free releases, hence the extra
        // ref.
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = modifiers;
        event->key.keyval = keyval;
        event->key.hardware_keycode = guint16(entries[0].keycode);
        event->key.group = guint8(entries[0].group);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(entries);
    return true;
}
