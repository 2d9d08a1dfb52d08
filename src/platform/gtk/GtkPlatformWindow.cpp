/*
 * Runs the player's window on GTK: signal handlers turn input, sizing, drops and menu choices into
 * messages and post them, and a wake callback schedules Pump on the GTK main loop to dispatch what
 * waits. Painting goes another way: the draw signal calls the handler at once, DrawSurface copies
 * pixels into a backing image, and that image is put on the screen. Menus, dialogs and popups run
 * their own nested loops and return an answer. When scripted dialog answers are set, message
 * boxes, the open and location dialogs and the about box use them and show nothing.
 */
#include "platform/gtk/GtkPlatformWindow.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "platform/ClipboardFormats.h"
#include "platform/DibSurface.h"
#include "system/CodePage.h"

namespace {

// A row is read both ways: KeyCodeOf searches by keyval for incoming keys, KeyvalOf by code for
// shortcuts.
struct KeyPair {
    guint keyval;
    uint32_t code;
};

// Where two keys share a code, the order matters: KeyvalOf takes the first row, so a shortcut on
// Enter gets the main Return key, not the keypad's. Letters, digits and function keys are computed
// instead of listed.
const KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, KeyCodes::kBackspace}, {GDK_KEY_Tab, KeyCodes::kTab},
    {GDK_KEY_Return, KeyCodes::kEnter},        {GDK_KEY_KP_Enter, KeyCodes::kEnter},
    {GDK_KEY_Shift_L, KeyCodes::kShift},       {GDK_KEY_Shift_R, KeyCodes::kShift},
    {GDK_KEY_Control_L, KeyCodes::kControl},   {GDK_KEY_Control_R, KeyCodes::kControl},
    {GDK_KEY_Alt_L, KeyCodes::kAlt},           {GDK_KEY_Alt_R, KeyCodes::kAlt},
    {GDK_KEY_Pause, KeyCodes::kPause},         {GDK_KEY_Caps_Lock, KeyCodes::kCapsLock},
    {GDK_KEY_Escape, KeyCodes::kEscape},       {GDK_KEY_space, KeyCodes::kSpace},
    {GDK_KEY_Page_Up, KeyCodes::kPageUp},      {GDK_KEY_Page_Down, KeyCodes::kPageDown},
    {GDK_KEY_End, KeyCodes::kEnd},             {GDK_KEY_Home, KeyCodes::kHome},
    {GDK_KEY_Left, KeyCodes::kLeft},           {GDK_KEY_Up, KeyCodes::kUp},
    {GDK_KEY_Right, KeyCodes::kRight},         {GDK_KEY_Down, KeyCodes::kDown},
    {GDK_KEY_Insert, KeyCodes::kInsert},       {GDK_KEY_Delete, KeyCodes::kDelete},
    {GDK_KEY_KP_Multiply, KeyCodes::kMultiply}, {GDK_KEY_KP_Add, KeyCodes::kAdd},
    {GDK_KEY_KP_Separator, KeyCodes::kSeparator}, {GDK_KEY_KP_Subtract, KeyCodes::kSubtract},
    {GDK_KEY_KP_Decimal, KeyCodes::kDecimal},  {GDK_KEY_KP_Divide, KeyCodes::kDivide},
    {GDK_KEY_Num_Lock, KeyCodes::kNumLock},
};

// The player's key code of a GDK key; 0 for keys it has none for.
uint32_t KeyCodeOf(guint keyval) {
    // Both cases of a letter give the capital's code, so 'q' and 'Q' both give 81; the case typed
    // travels in the character message.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return uint32_t('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return uint32_t('A' + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return uint32_t('0' + (keyval - GDK_KEY_0));
    // Keypad digits keep codes of their own, apart from the digit row above.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return KeyCodes::kNumpad0 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval < GDK_KEY_F1 + KeyCodes::kFunctionKeys)
        return KeyCodes::kF1 + (keyval - GDK_KEY_F1);
    for (const KeyPair& k : kKeys) {
        if (k.keyval == keyval) return k.code;
    }
    return 0;
}

// The GDK key of a shortcut: a character is its own key (a letter the lower-case one,
// as GTK keeps accelerators), a special key comes from the table.
guint KeyvalOf(const Accelerator& accelerator) {
    const uint32_t code = accelerator.code;
    if (accelerator.kind == Accelerator::Kind::kCharacter)
        return gdk_keyval_to_lower(gdk_unicode_to_keyval(code));
    // GDK_KEY_VoidSymbol means "no shortcut" to BuildMenu, which then adds no accelerator to the
    // item.
    if (accelerator.kind != Accelerator::Kind::kKey) return GDK_KEY_VoidSymbol;
    // Key codes use capitals but GTK wants the lower-case key: code 'S' becomes GDK_KEY_s, and
    // Shift counts only as a modifier.
    if (code >= 'A' && code <= 'Z') return GDK_KEY_a + (code - 'A');
    if (code >= '0' && code <= '9') return GDK_KEY_0 + (code - '0');
    if (code >= KeyCodes::kF1 && code < KeyCodes::kF1 + KeyCodes::kFunctionKeys)
        return GDK_KEY_F1 + (code - KeyCodes::kF1);
    for (const KeyPair& k : kKeys) {
        if (k.code == code) return k.keyval;
    }
    return GDK_KEY_VoidSymbol;
}

// GDK's state does not say which of two like keys is held, so kModRightKey is not set here; OnKey
// adds it from the key itself.
uint32_t ModifiersOf(guint state) {
    // Num lock is the second modifier on the usual X keyboard maps.
    return ((state & GDK_SHIFT_MASK) ? kModShift : 0) | ((state & GDK_CONTROL_MASK) ? kModControl : 0) |
           ((state & GDK_MOD1_MASK) ? kModAlt : 0) | ((state & GDK_LOCK_MASK) ? kModCapsLock : 0) |
           ((state & GDK_MOD2_MASK) ? kModNumLock : 0);
}

// A mouse message at the pointer's place, with the modifiers held; the caller names it.
Message PointerMessage(double x, double y, guint state) {
    Message m;
    // Fractions are cut toward zero: a pointer at 12.9 is reported at 12.
    m.x = int32_t(x);
    m.y = int32_t(y);
    m.modifiers = ModifiersOf(state);
    return m;
}

// The reverse of ModifiersOf for shortcuts. Lock states and the side of the key are dropped,
// because a shortcut must work whatever they are.
GdkModifierType GdkModifiersOf(uint32_t modifiers) {
    int m = 0;
    if (modifiers & kModShift) m |= GDK_SHIFT_MASK;
    if (modifiers & kModControl) m |= GDK_CONTROL_MASK;
    if (modifiers & kModAlt) m |= GDK_MOD1_MASK;
    return GdkModifierType(m);
}

// "&File" becomes "_File" (GTK's mnemonic mark); a literal "_" is doubled.
std::string MnemonicText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The pair is tested before the single mark, so "R&&D" gives "R&D" while "Save &As" gives
        // "Save _As". The extra step skips the second "&", which would otherwise become a mnemonic
        // mark.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            out.push_back('&');
            ++i;
        } else if (text[i] == '&') {
            out.push_back('_');
        } else if (text[i] == '_') {
            out += "__";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// GDK keeps the pointer instead of copying the name, so the name must stay in memory for the life
// of the process.
GdkAtom RichAtom() { return gdk_atom_intern_static_string(ClipboardFormats::kRichTextFormatName); }

// This is the clipboard of explicit copy and paste, not the X primary selection that follows
// marked text.
GtkClipboard* SystemClipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

// ---- Clipboard ----

bool GtkClipboardBackend::Has(Format format) {
    // The waiting calls run the main loop until the clipboard's owner answers, so other events and
    // even a Pump can be handled before this returns. Callers must be ready for that.
    if (format == kRichText) return gtk_clipboard_wait_is_target_available(SystemClipboard(), RichAtom());
    // Both text formats get the same answer, since Get can derive either from the UTF-8 text.
    return gtk_clipboard_wait_is_text_available(SystemClipboard());
}

bool GtkClipboardBackend::Get(Format format, std::string* out) {
    if (format == kRichText) {
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(SystemClipboard(), RichAtom());
        // The clipboard holds no rich text; `out` is left as it was, as on the other failures.
        if (!data) return false;
        gint length = 0;
        const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
        // GTK reports a negative length when the data could not be had. An empty but valid block
        // still counts as success.
        bool ok = bytes && length >= 0;
        if (ok) out->assign(reinterpret_cast<const char*>(bytes), size_t(length));
        gtk_selection_data_free(data);
        return ok;
    }
    gchar* text = gtk_clipboard_wait_for_text(SystemClipboard());
    if (!text) return false;
    if (format == kUnicodeText) {
        *out = text;
    } else {
        // GTK gives UTF-8, but the plain text format is in the system code page. A failed
        // conversion yields an empty string and still returns true.
        char* converted = NewCodePageTextFromUtf8(text, SystemAnsiCodePage());
        *out = converted ? converted : "";
        if (converted) FreeText(converted);
    }
    g_free(text);
    return true;
}

void GtkClipboardBackend::Empty() {
    // Set adds to what is pending, so this must be emptied too, or the next copy would publish old
    // forms beside the new ones. The copy GTK holds is a separate object that Forget frees.
    pending = Contents();
    gtk_clipboard_clear(SystemClipboard());
}

void GtkClipboardBackend::Set(Format format, const std::string& bytes) {
    // Forms add up until Empty is called, and every accepted one publishes the whole set again.
    // This way rich text and plain text from one copy stand on the clipboard together, in
    // whichever order they come.
    if (format == kRichText) {
        pending.hasRich = true;
        pending.rich = bytes;
    } else if (format == kUnicodeText) {
        // Unicode text replaces whatever text was pending, including text converted from the code
        // page, so it wins in either order.
        pending.hasText = true;
        pending.text = bytes;
    } else if (!pending.hasText) {
        // The window system holds text as UTF-8 only: system-code-page text is converted.
        char* utf8 = NewUtf8FromCodePageN(bytes.data(), bytes.size(), SystemAnsiCodePage());
        pending.hasText = true;
        pending.text = utf8 ? utf8 : "";
        if (utf8) FreeText(utf8);
    } else {
        return;  // the Unicode form already stands for it
    }
    Publish();
}

void GtkClipboardBackend::Publish() {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // The last number of each target comes back to Provide as `info`: 0 for the text targets, 1
    // for rich text.
    if (pending.hasText) gtk_target_list_add_text_targets(list, 0);
    if (pending.hasRich) gtk_target_list_add(list, RichAtom(), 0, 1);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    // Once set, the clipboard owns the copy and gives it back through Forget.
    std::unique_ptr<Contents> copy(new Contents(pending));
    // Taking the clipboard again makes GTK give back the previous copy through Forget. If it
    // refuses the new one, the callbacks are not used and the smart pointer frees the copy.
    if (gtk_clipboard_set_with_data(SystemClipboard(), targets, guint(count), Provide, Forget, copy.get())) copy.release();
    // A null list offers all the forms to a clipboard manager, so the contents can outlast the
    // process.
    gtk_clipboard_set_can_store(SystemClipboard(), nullptr, 0);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

// Runs when somebody pastes, perhaps long after Set. It reads the copy made by Publish, so later
// changes to `pending` do not alter what is already offered.
void GtkClipboardBackend::Provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
    Contents* c = static_cast<Contents*>(user);
    if (info == 1) {
        // The 8 says the data is a run of bytes, so no byte order is applied to it.
        gtk_selection_data_set(data, RichAtom(), 8, reinterpret_cast<const guchar*>(c->rich.data()),
                               gint(c->rich.size()));
    } else {
        gtk_selection_data_set_text(data, c->text.data(), gint(c->text.size()));
    }
}

void GtkClipboardBackend::Forget(GtkClipboard*, gpointer user) { delete static_cast<Contents*>(user); }

// ---- Window ----

bool GtkPlatformWindow::InitDisplay() {
    // GTK is tried once and the outcome is kept for the process, so a failure is not retried.
    // gtk_init_check reports a missing display where gtk_init would end the program.
    static int state = 0;  // 0 not tried, 1 open, 2 none
    if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    return state == 1;
}

GtkPlatformWindow::GtkPlatformWindow() = default;

GtkPlatformWindow::~GtkPlatformWindow() {
    // The wake goes first, so that a message posted from now on cannot schedule Pump on a window
    // that is being taken apart.
    queue.SetWake(nullptr, nullptr);
    Destroy();
    // A Pump may still be scheduled with this object as its user data. One call removes one
    // source, hence the loop.
    while (g_source_remove_by_user_data(this)) {
    }
    if (backing) cairo_surface_destroy(backing);
}

void GtkPlatformWindow::ProcessEvents() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void GtkPlatformWindow::Wake(void* user) {
    // However many messages are posted before Pump runs, the exchange lets just the first one add
    // an idle source. GLib allows adding it from any thread.
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    // The player's messages go at the priority of the window system's own events, so
    // that redraws and timeouts cannot hold them back.
    if (!self->pumpScheduled.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, Pump, self, nullptr);
}

gboolean GtkPlatformWindow::Pump(gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    // Cleared before dispatching: a message posted meanwhile then schedules another Pump. Clearing
    // it afterwards could leave that message without a wake.
    self->pumpScheduled.store(false);
    if (!self->DispatchPending(&self->exitCode)) {
        self->quitSeen = true;
        // Pump can also run from ProcessEvents or a popup's loop with no gtk_main active, where
        // quitting would be an error. The flag set above then keeps RunMessageLoop from starting
        // another loop.
        if (gtk_main_level() > 0) gtk_main_quit();
    }
    // The source is used once; the next Wake adds a new one.
    return G_SOURCE_REMOVE;
}

int32_t GtkPlatformWindow::RunMessageLoop() {
    queue.SetWake(Wake, this);
    // Messages queued before the wake was installed have scheduled nothing, so they get their Pump
    // here.
    if (queue.Pending()) Wake(this);
    while (!quitSeen) gtk_main();
    return exitCode;
}

bool GtkPlatformWindow::Create(const std::string& title, int32_t clientWidth, int32_t clientHeight) {
    // A second window is refused while one exists; after Destroy, Create may be called again.
    if (!InitDisplay() || window) return false;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    // This reference is the object's own, beside the window's, and is dropped in Destroy.
    accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    area = gtk_drawing_area_new();
    // The window takes its size from this request, so it opens with the client area asked for plus
    // whatever the menu bar needs.
    gtk_widget_set_size_request(area, clientWidth, clientHeight);
    // A drawing area does not take the focus by default, and without it the key signals would not
    // arrive.
    gtk_widget_set_can_focus(area, TRUE);
    // GDK delivers to a widget just the kinds of event it has asked for; a handler connected below
    // for a kind not named here would stay silent.
    gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                    GDK_FOCUS_CHANGE_MASK);
    // Packed from the end, so the menu bar that SetMenuBar packs later from the start lands above
    // it.
    gtk_box_pack_end(GTK_BOX(box), area, TRUE, TRUE, 0);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(area, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(area, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(area, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(area, "size-allocate", G_CALLBACK(OnSize), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), this);
    // Made before the window is shown, so that drawing works at once and GetClientSize has a size
    // to report before the first layout.
    EnsureBacking(clientWidth, clientHeight);
    return true;
}

void GtkPlatformWindow::Show() {
    if (!window) return;
    gtk_widget_show_all(window);
    // Keys go to the drawing area from the start, not to a menu.
    gtk_widget_grab_focus(area);
}

void GtkPlatformWindow::Destroy() {
    // Done before the window test because the copied event belongs to this object, not to a
    // widget.
    if (lastRightPress) gdk_event_free(lastRightPress);
    lastRightPress = nullptr;
    if (!window) return;
    gtk_widget_destroy(window);
    // The children went with the window, so all these pointers are stale at once.
    window = box = menuBar = area = nullptr;
    dropsConnected = false;
    // Create attaches the accelerator group to a new window, so the flag must say "on" again.
    acceleratorsOn = true;
    // The map holds bare pointers to menu widgets that no longer exist.
    menuItems.clear();
    if (accelerators) g_object_unref(accelerators);
    accelerators = nullptr;
    // Lets the window system carry out the removal now, as the caller may not return to a message
    // loop.
    ProcessEvents();
}

void GtkPlatformWindow::SetTitle(const std::string& title) {
    if (window) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

void GtkPlatformWindow::SetClientSize(int32_t width, int32_t height) {
    if (!area) return;
    // The request is also a minimum: the window cannot be made smaller than this until MoveWindow
    // lowers it.
    gtk_widget_set_size_request(area, width, height);
    gtk_window_resize(GTK_WINDOW(window), 1, 1);  // shrink to the new request
}

void GtkPlatformWindow::GetClientSize(int32_t* width, int32_t* height) {
    *width = area ? gtk_widget_get_allocated_width(area) : 0;
    *height = area ? gtk_widget_get_allocated_height(area) : 0;
    // GTK reports 1 by 1 for a widget that has not been laid out.
    if (area && *width <= 1 && *height <= 1 && backing) {
        // Not allocated yet: the requested size.
        *width = cairo_image_surface_get_width(backing);
        *height = cairo_image_surface_get_height(backing);
    }
}

void GtkPlatformWindow::SetAcceptsDroppedFiles(bool accept) {
    if (!area) return;
    if (accept) {
        gtk_drag_dest_set(area, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_uri_targets(area);
        // Turning drops off does not disconnect the handler, so it is connected once per window. A
        // second connection would post each drop twice.
        if (!dropsConnected) g_signal_connect(area, "drag-data-received", G_CALLBACK(OnDrop), this);
        dropsConnected = true;
    } else {
        gtk_drag_dest_unset(area);
    }
}

void GtkPlatformWindow::Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) {
    // This just marks the area; the kPaint message comes later, when GTK emits the draw signal.
    if (area) gtk_widget_queue_draw_area(area, x, y, width, height);
}

void GtkPlatformWindow::EnsureBacking(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // An image large enough both ways is kept, so a window made smaller and then larger again
    // still has its old pixels.
    if (backing && cairo_image_surface_get_width(backing) >= width && cairo_image_surface_get_height(backing) >= height) {
        return;
    }
    cairo_surface_t* grown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo returns an error surface rather than null. On failure the old backing stays in use,
    // which is why DrawSurface clips to its real size.
    if (cairo_surface_status(grown) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(grown);
        return;
    }
    cairo_t* cr = cairo_create(grown);
    // The whole new image starts white, so parts that the old one does not cover show white until
    // they are drawn.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (backing) {
        // The old pixels keep their place, since both images share the top left corner.
        cairo_set_source_surface(cr, backing, 0, 0);
        cairo_paint(cr);
        // The cairo context still holds its own reference to the old image as its source, until it
        // is destroyed below.
        cairo_surface_destroy(backing);
    }
    cairo_destroy(cr);
    backing = grown;
}

bool GtkPlatformWindow::DrawSurface(const DibSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Rows are copied without conversion, so only the 32-bit formats will do.
    if (!surface.bits || (surface.format != DibSurface::kRgb32 && surface.format != DibSurface::kArgb32)) {
        return false;
    }
    if (!surface.ClipRect(&x, &y, &width, &height)) return false;
    // ClipRect takes the rectangle by pointer, so from here on the clipped values count.
    EnsureBacking(x + width, y + height);
    if (!backing) return false;
    int32_t bw = cairo_image_surface_get_width(backing), bh = cairo_image_surface_get_height(backing);
    // Needed when the backing could not grow: at x 600 with width 100 and a backing 640 wide, 40
    // columns are copied.
    if (x + width > bw) width = bw - x;
    if (y + height > bh) height = bh - y;
    if (width <= 0 || height <= 0) return false;
    // Cairo must finish its own pending drawing before the memory is touched directly.
    cairo_surface_flush(backing);
    uint8_t* dest = cairo_image_surface_get_data(backing);
    // Cairo may pad its rows, so the stride is asked for instead of taking width times 4.
    int32_t destStride = cairo_image_surface_get_stride(backing);
    // Both hold 0xXXRRGGBB words in memory order, so rows copy as they are.
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(dest + size_t(y + row) * size_t(destStride) + size_t(x) * 4,
                    surface.TopDownRow(y + row) + size_t(x) * 4, size_t(width) * 4);
    }
    // Tells cairo that the pixels changed behind its back; it might otherwise draw from an older
    // cached copy.
    cairo_surface_mark_dirty_rectangle(backing, x, y, width, height);
    // While painting, OnDraw puts the backing on the screen itself. Queuing a draw there would ask
    // for a new paint from inside each paint, without end.
    if (area && !inPaint) gtk_widget_queue_draw_area(area, x, y, width, height);
    return true;
}

uint32_t GtkPlatformWindow::BackingPixel(int32_t x, int32_t y) {
    // Outside the image the answer is 0, which cannot be told from a black pixel.
    if (!backing || x < 0 || y < 0 || x >= cairo_image_surface_get_width(backing) ||
        y >= cairo_image_surface_get_height(backing)) {
        return 0;
    }
    cairo_surface_flush(backing);
    uint32_t word;
    std::memcpy(&word, cairo_image_surface_get_data(backing) + size_t(y) * size_t(cairo_image_surface_get_stride(backing)) +
                           size_t(x) * 4, 4);
    // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off.
    return word & 0xFFFFFF;
}

bool GtkPlatformWindow::CaptureClient(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    // The size is filled in even when the capture then fails; `pixels` is not touched in that
    // case.
    GetClientSize(width, height);
    if (!backing || *width <= 0 || *height <= 0 || *width > cairo_image_surface_get_width(backing) ||
        *height > cairo_image_surface_get_height(backing)) {
        return false;
    }
    cairo_surface_flush(backing);
    const uint8_t* data = cairo_image_surface_get_data(backing);
    const size_t stride = size_t(cairo_image_surface_get_stride(backing));
    // The result is packed without padding: pixel (x, y) is at y * width + x. Rows are therefore
    // copied one at a time from the padded backing.
    pixels->resize(size_t(*width) * size_t(*height));
    for (int32_t y = 0; y < *height; y++) {
        uint32_t* out = &(*pixels)[size_t(y) * size_t(*width)];
        std::memcpy(out, data + size_t(y) * stride, size_t(*width) * 4);
        for (int32_t x = 0; x < *width; x++) out[x] &= 0xFFFFFF;
    }
    return true;
}

bool GtkPlatformWindow::ActivateMenuItem(uint32_t commandId) {
    auto it = menuItems.find(commandId);
    // A disabled item is refused here, just as a click on it would be.
    if (it == menuItems.end() || !gtk_widget_is_sensitive(it->second)) return false;
    // Emits the same signal as a click, so the command is posted through OnMenuActivate and runs
    // later, not inside this call.
    gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
    return true;
}

gboolean GtkPlatformWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    double x1, y1, x2, y2;
    // The clip is the part that needs repainting, and the handler is told just that rectangle.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    Message m;
    m.id = WindowMessage::kPaint;
    m.x = int32_t(x1);
    m.y = int32_t(y1);
    m.width = int32_t(x2 - x1);
    m.height = int32_t(y2 - y1);
    // Painting is answered at once: the handler renders and copies, then the backing
    // image goes to the screen.
    self->inPaint = true;
    if (self->handler) self->handler->HandleMessage(m);
    self->inPaint = false;
    // The whole image is painted, but cairo's clip limits it to the damaged part. Without a
    // handler the last picture is still shown.
    if (self->backing) {
        cairo_set_source_surface(cr, self->backing, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

gboolean GtkPlatformWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    bool down = event->type == GDK_KEY_PRESS;
    // GDK gives the state from before the event, so the press of Shift itself comes without
    // kModShift and its release with it.
    uint32_t modifiers = ModifiersOf(event->state);
    uint32_t code = KeyCodeOf(event->keyval);
    // One press can post two messages, the key and then its character; a key without a code posts
    // at most the character.
    if (code) {
        Message m;
        m.id = down ? WindowMessage::kKeyDown : WindowMessage::kKeyUp;
        m.wParam = code;
        m.modifiers = modifiers;
        if (event->keyval == GDK_KEY_Shift_R || event->keyval == GDK_KEY_Control_R) m.modifiers |= kModRightKey;
        self->Post(m);
    }
    gunichar c = gdk_keyval_to_unicode(event->keyval);
    // Releases give no character.
    if (down && c) {
        Message m;
        // Control with 'c' or 'C' gives 3, the control character of the third letter.
        m.id = WindowMessage::kChar;
        // Control letters arrive as their control characters, as the player expects.
        m.wParam = (modifiers & kModControl) && c >= 'a' && c <= 'z' ? c - 'a' + 1
                   : (modifiers & kModControl) && c >= 'A' && c <= 'Z' ? c - 'A' + 1 : c;
        m.modifiers = modifiers;
        self->Post(m);
    }
    // Keeps GTK from acting on the key as well, such as moving the focus on Tab or the arrows.
    return TRUE;
}

gboolean GtkPlatformWindow::OnButton(GtkWidget* widget, GdkEventButton* event, gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    // On a double click GDK sends a second plain press before the double press, so the handler
    // sees kLeftButtonDown twice before kLeftButtonDoubleClick.
    Message m = PointerMessage(event->x, event->y, event->state);
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
        gtk_widget_grab_focus(widget);
        m.id = WindowMessage::kLeftButtonDown;
    } else if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
        m.id = WindowMessage::kLeftButtonDoubleClick;
    } else if (event->type == GDK_BUTTON_RELEASE && event->button == 1) {
        m.id = WindowMessage::kLeftButtonUp;
    } else if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
        m.id = WindowMessage::kRightButtonDown;
        if (self->lastRightPress) gdk_event_free(self->lastRightPress);
        // GTK owns the event only during the signal, so TrackPopupMenu, which runs later from the
        // posted message, needs a copy to open its menu with.
        self->lastRightPress = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    } else {
        // Other buttons, and triple clicks, are left to GTK.
        return FALSE;
    }
    self->Post(m);
    return TRUE;
}

gboolean GtkPlatformWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer user) {
    Message m = PointerMessage(event->x, event->y, event->state);
    m.id = WindowMessage::kMouseMove;
    static_cast<GtkPlatformWindow*>(user)->Post(m);
    return TRUE;
}

gboolean GtkPlatformWindow::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer user) {
    int32_t delta = 0;  // one notch is 120, up is positive
    if (event->direction == GDK_SCROLL_UP) delta = 120;
    else if (event->direction == GDK_SCROLL_DOWN) delta = -120;
    else if (event->direction == GDK_SCROLL_SMOOTH) delta = int32_t(-event->delta_y * 120);
    // Sideways scrolling has no message and ends here. A smooth step of -0.5 has given 60, half a
    // notch up.
    if (delta == 0) return FALSE;
    Message m = PointerMessage(event->x, event->y, event->state);
    m.id = WindowMessage::kMouseWheel;
    // A downward notch, -120, travels as 0xFFFFFF88, so the receiver must read the parameter as
    // signed.
    m.wParam = uint32_t(delta);
    static_cast<GtkPlatformWindow*>(user)->Post(m);
    return TRUE;
}

gboolean GtkPlatformWindow::OnFocus(GtkWidget*, GdkEventFocus* event, gpointer user) {
    Message m;
    m.id = event->in ? WindowMessage::kSetFocus : WindowMessage::kKillFocus;
    static_cast<GtkPlatformWindow*>(user)->Post(m);
    // GTK's own focus handling must still run after this.
    return FALSE;
}

gboolean GtkPlatformWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer user) {
    // The handler decides: closing is its command, not the window system's.
    Message m;
    m.id = WindowMessage::kClose;
    static_cast<GtkPlatformWindow*>(user)->Post(m);
    // Returning TRUE stops GTK from destroying the window on its own.
    return TRUE;
}

gboolean GtkPlatformWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer user) {
    // Follows the window manager's report, so a change made outside SetFullScreen is noticed too.
    static_cast<GtkPlatformWindow*>(user)->fullScreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void GtkPlatformWindow::OnSize(GtkWidget*, GdkRectangle* allocation, gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    // The backing grows before the message is posted, so the handler has room to draw at the new
    // size.
    self->EnsureBacking(allocation->width, allocation->height);
    Message m;
    m.id = WindowMessage::kSize;
    m.width = allocation->width;
    m.height = allocation->height;
    self->Post(m);
}

void GtkPlatformWindow::OnDrop(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                               guint time, gpointer user) {
    Message m;
    m.id = WindowMessage::kDropFiles;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u && *u; ++u) {
        // A URI that names no local file gives null and is skipped, so one drop may yield fewer
        // paths than it had entries.
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path) m.paths.push_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    gtk_drag_finish(context, !m.paths.empty(), FALSE, time);
    if (!m.paths.empty()) static_cast<GtkPlatformWindow*>(user)->Post(m);
}

void GtkPlatformWindow::OnMenuActivate(GtkMenuItem* item, gpointer user) {
    GtkPlatformWindow* self = static_cast<GtkPlatformWindow*>(user);
    // Setting a check mark from code emits "activate" just like a click, and would otherwise post
    // the command as if the user had chosen it.
    if (self->updatingMenu) return;
    uint32_t id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "qvx-command"));
    // Popup items post nothing: the choice is left for TrackPopupMenu, which is waiting to return
    // it.
    if (g_object_get_data(G_OBJECT(item), "qvx-popup")) {
        self->popupChoice = id;
        return;
    }
    Message m;
    m.id = WindowMessage::kCommand;
    m.wParam = id;
    self->Post(m);
}

void GtkPlatformWindow::OnMenuSelect(GtkMenuItem* item, gpointer user) {
    // The handler sets the items' states while the menu opens.
    Message m;
    m.id = WindowMessage::kMenuSelect;
    m.wParam = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "qvx-menu-index"));
    static_cast<GtkPlatformWindow*>(user)->Post(m);
}

// Calls itself for submenus. The menu returned belongs to whoever attaches it, and popup menus
// register neither shortcuts nor entries in menuItems.
GtkWidget* GtkPlatformWindow::BuildMenu(const std::vector<MenuItem>& items, bool popup) {
    GtkWidget* menu = gtk_menu_new();
    if (!popup) gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    for (const MenuItem& item : items) {
        GtkWidget* widget;
        if (item.IsSeparator()) {
            widget = gtk_separator_menu_item_new();
        } else if (item.checkable || item.checked) {
            widget = gtk_check_menu_item_new_with_mnemonic(MnemonicText(item.text).c_str());
            // Set before "activate" is connected, so building a checked item posts no command.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
        } else {
            widget = gtk_menu_item_new_with_mnemonic(MnemonicText(item.text).c_str());
        }
        if (!item.children.empty()) {
            // An item with children just opens them; it gets no command id.
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.children, popup));
        } else if (!item.IsSeparator()) {
            g_object_set_data(G_OBJECT(widget), "qvx-command", GUINT_TO_POINTER(item.commandId));
            if (popup) g_object_set_data(G_OBJECT(widget), "qvx-popup", GUINT_TO_POINTER(1));
            g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), this);
            if (!popup) {
                // If two items share a command id, the later one is the one SetMenuItemState and
                // ActivateMenuItem reach.
                menuItems[item.commandId] = widget;
                const guint keyval = KeyvalOf(item.accelerator);
                if (keyval != GDK_KEY_VoidSymbol) {
                    gtk_widget_add_accelerator(widget, "activate", accelerators, keyval,
                                               GdkModifiersOf(item.accelerator.modifiers), GTK_ACCEL_VISIBLE);
                }
            }
        }
        gtk_widget_set_sensitive(widget, item.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    return menu;
}

void GtkPlatformWindow::SetMenuBar(const std::vector<MenuItem>& menus) {
    if (!window) return;
    if (menuBar) gtk_widget_destroy(menuBar);
    // The old widgets died with the bar, so their pointers must go before BuildMenu fills the map
    // again.
    menuItems.clear();
    menuBar = gtk_menu_bar_new();
    uint32_t index = 0;
    for (const MenuItem& top : menus) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicText(top.text).c_str());
        // Counts the top menus from 0, left to right; OnMenuSelect sends this number.
        g_object_set_data(G_OBJECT(item), "qvx-menu-index", GUINT_TO_POINTER(index++));
        g_signal_connect(item, "select", G_CALLBACK(OnMenuSelect), this);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(top.children, false));
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), item);
    }
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    // A new bar is shown even if ShowMenuBar had hidden the one before it.
    gtk_widget_show_all(menuBar);
}

void GtkPlatformWindow::SetMenuItemState(uint32_t commandId, bool enabled, bool checked) {
    auto it = menuItems.find(commandId);
    if (it == menuItems.end()) return;
    gtk_widget_set_sensitive(it->second, enabled);
    // An item built without a check box has nowhere to show `checked`, so that is ignored.
    if (GTK_IS_CHECK_MENU_ITEM(it->second)) {
        updatingMenu = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
        updatingMenu = false;
    }
}

void GtkPlatformWindow::SetMenuItemText(uint32_t commandId, const std::string& text) {
    auto it = menuItems.find(commandId);
    if (it != menuItems.end()) gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), MnemonicText(text).c_str());
}

void GtkPlatformWindow::SetAcceleratorsEnabled(bool enabled) {
    // GTK rejects adding a group that is already attached or removing one that is not, so a
    // repeated call is dropped. While the group is off, its key combinations reach OnKey like
    // other keys.
    if (!window || !accelerators || enabled == acceleratorsOn) return;
    acceleratorsOn = enabled;
    if (enabled)
        gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
    else
        gtk_window_remove_accel_group(GTK_WINDOW(window), accelerators);
}

// The menu deactivates whether an item was chosen or it was dismissed, so the popup's loop ends
// either way.
static void EndPopupLoop(GtkMenuShell*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

// Blocks until the menu closes and returns the chosen command, or 0 when it was dismissed. The
// position passed in is not used: the menu opens at the pointer.
uint32_t GtkPlatformWindow::TrackPopupMenu(const std::vector<MenuItem>& items, int32_t, int32_t) {
    if (!window) return 0;
    GtkWidget* menu = BuildMenu(items, true);
    gtk_menu_attach_to_widget(GTK_MENU(menu), area, nullptr);
    gtk_widget_show_all(menu);
    popupChoice = 0;
    // The nested loop keeps serving events and Pump, so the player's messages are still dispatched
    // while the menu is open.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(menu, "deactivate", G_CALLBACK(EndPopupLoop), loop);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), lastRightPress);
    // A later popup without a press of its own must not take this one's.
    if (lastRightPress) gdk_event_free(lastRightPress);
    lastRightPress = nullptr;
    // If the menu could not be shown, no deactivation would come and the loop would not end.
    if (gtk_widget_get_visible(menu)) g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // The chosen item's activate signal follows the deactivation.
    ProcessEvents();
    gtk_widget_destroy(menu);
    return popupChoice;
}

MessageBoxAnswer GtkPlatformWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                                   MessageBoxKind kind) {
    if (dialogAnswers) {
        // Scripted mode records the text and answers at once; a yes-or-no question gets No.
        dialogAnswers->messages.push_back(text);
        return kind == MessageBoxKind::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::No;
    }
    if (!InitDisplay()) return MessageBoxAnswer::Failed;
    // The function takes a printf format, so the text goes in through "%s" and a percent sign in
    // it stays a percent sign.
    GtkWidget* dialog = gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_WARNING,
                                               kind == MessageBoxKind::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK,
                                               "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // With one button there is a single answer, however the box was closed. Below, closing a
    // yes-or-no box counts as No.
    if (kind == MessageBoxKind::Ok) return MessageBoxAnswer::Ok;
    return response == GTK_RESPONSE_YES ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

// Answers are used up in the order they were queued; an empty queue acts like a cancelled dialog.
static bool TakeAnswer(std::deque<std::string>& answers, std::string* out) {
    if (answers.empty()) return false;
    *out = answers.front();
    answers.pop_front();
    return true;
}

// Takes over the dialog and destroys it on each path. `outPath` changes only when a file was
// accepted.
static bool RunChooser(GtkWidget* dialog, std::string* outPath) {
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Null when the selection has no local path, which then counts as not chosen.
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (name) {
            *outPath = name;
            chosen = true;
        }
        g_free(name);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

bool GtkPlatformWindow::ChooseFileToOpen(const std::string& title, const std::vector<FileFilter>& filters,
                                         std::string* outPath) {
    if (dialogAnswers) return TakeAnswer(dialogAnswers->files, outPath);
    if (!InitDisplay()) return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), window ? GTK_WINDOW(window) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        size_t start = 0;
        // Splits the patterns at semicolons and skips empty pieces: "*.qvx;*.txt" has 11
        // characters, gives pieces at 0 to 5 and 6 to 11, and ends when start becomes 12.
        while (start <= f.patterns.size()) {
            size_t end = f.patterns.find(';', start);
            if (end == std::string::npos) end = f.patterns.size();
            if (end > start) gtk_file_filter_add_pattern(filter, f.patterns.substr(start, end - start).c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    return RunChooser(dialog, outPath);
}

bool GtkPlatformWindow::ChooseFileToSave(const std::string& title, const std::string& suggestedName,
                                         std::string* outPath) {
    if (!InitDisplay()) return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), window ? GTK_WINDOW(window) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    // GTK asks about replacing an existing file before it accepts, so the caller gets a name
    // already confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!suggestedName.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggestedName.c_str());
    return RunChooser(dialog, outPath);
}

// The location dialog's Open button is there only while the field holds text.
static void OnLocationChanged(GtkEditable* entry, gpointer dialog) {
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT,
                                      gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0);
}

bool GtkPlatformWindow::AskLocation(const std::string& title, const std::string& prompt, std::string* outText) {
    if (dialogAnswers) return TakeAnswer(dialogAnswers->locations, outText);
    if (!InitDisplay()) return false;
    // GTK's built-in responses are negative, so a positive number cannot clash with them.
    constexpr gint kBrowse = 1;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), window ? GTK_WINDOW(window) : nullptr,
                                                    GTK_DIALOG_MODAL, "_Browse...", kBrowse, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_add(GTK_CONTAINER(content), gtk_label_new(prompt.c_str()));
    GtkWidget* entry = gtk_entry_new();
    // Enter in the field presses the default button, which is Open.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_container_add(GTK_CONTAINER(content), entry);
    g_signal_connect(entry, "changed", G_CALLBACK(OnLocationChanged), dialog);
    // The field starts empty and no "changed" signal has come yet, so the button is disabled by
    // hand.
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT, FALSE);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entry);
    gint response;
    // gtk_dialog_run leaves the dialog alive, so Browse can open a chooser and then return to the
    // same dialog with its text kept.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == kBrowse) {
        // A chosen file replaces the text, and Open takes the focus.
        std::string path;
        if (ChooseFileToOpen("Open a movie", {FileFilter{"QVX movies", "*.qvx"}, FileFilter{"All files", "*"}}, &path)) {
            // Setting the text emits "changed", which enables Open before it is given the focus.
            gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
            if (GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT))
                gtk_widget_grab_focus(open);
        }
    }
    bool ok = response == GTK_RESPONSE_ACCEPT;
    // The string belongs to the entry, so it is copied before the dialog is destroyed.
    if (ok) *outText = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_widget_destroy(dialog);
    return ok && !outText->empty();
}

void GtkPlatformWindow::ShowAbout(const std::string& title, const std::string& text) {
    // Scripted mode records the text in the same list as the message boxes.
    if (dialogAnswers) {
        dialogAnswers->messages.push_back(text);
        return;
    }
    if (!InitDisplay()) return;
    GtkWidget* dialog = gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

bool GtkPlatformWindow::SetCursor(CursorKind kind) {
    // Indexed by the number of the cursor kind, so the order must match the enum; kinds 2 and 3
    // share the pointing hand.
    static const char* const kNames[] = {"none", "default", "pointer", "pointer", "text"};
    int k = int(kind);
    if (k < 0 || k > 4) return false;
    // Before the area has a window on the screen there is nothing to set: the request is dropped,
    // yet the kind was valid, hence true.
    if (!area || !gtk_widget_get_window(area)) return true;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(area), kNames[k]);
    gdk_window_set_cursor(gtk_widget_get_window(area), cursor);
    // The window keeps a reference of its own.
    if (cursor) g_object_unref(cursor);
    return true;
}

void GtkPlatformWindow::SetFullScreen(bool on) {
    if (!window) return;
    // This is a request to the window manager; OnWindowState later corrects the flag if the
    // outcome differs.
    if (on) gtk_window_fullscreen(GTK_WINDOW(window));
    else gtk_window_unfullscreen(GTK_WINDOW(window));
    // The application hides and restores the menu bar itself (ShowMenuBar).
    fullScreen = on;
}

ScreenRect GtkPlatformWindow::GetWindowRect() {
    if (!window) return ScreenRect();
    GdkWindow* gdk = gtk_widget_get_window(window);
    GdkRectangle r;
    if (gdk) {
        gdk_window_get_frame_extents(gdk, &r);
    } else {
        // Not on the screen yet: GTK's own position and size stand in, without decorations.
        gtk_window_get_position(GTK_WINDOW(window), &r.x, &r.y);
        gtk_window_get_size(GTK_WINDOW(window), &r.width, &r.height);
    }
    // Right and bottom lie just past the window: x 100 with width 640 gives a right edge of 740.
    return ScreenRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

ScreenRect GtkPlatformWindow::GetClientScreenRect() {
    if (!area) return ScreenRect();
    int32_t w, h;
    GetClientSize(&w, &h);
    gint x = 0, y = 0;
    // The client size is combined with the area's place on the screen; before the area is realized
    // the corner stays at 0, 0.
    if (GdkWindow* gdk = gtk_widget_get_window(area)) gdk_window_get_origin(gdk, &x, &y);
    return ScreenRect{x, y, x + w, y + h};
}

void GtkPlatformWindow::MoveWindow(const ScreenRect& rect) {
    if (!window || rect.IsEmpty()) return;
    // The toolkit sizes the window without its decorations: take off what they add now.
    const ScreenRect outer = GetWindowRect();
    gint w, h;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    // With an outer size of 660 by 520 and an inner one of 640 by 480, a rectangle of 800 by 600
    // asks GTK for 780 by 560.
    const int32_t extraW = std::max(0, outer.Width() - w), extraH = std::max(0, outer.Height() - h);
    // Lifts the minimum left by Create or SetClientSize, which would stop the window from becoming
    // smaller.
    if (area) gtk_widget_set_size_request(area, 1, 1);
    gtk_window_move(GTK_WINDOW(window), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(window), std::max(1, rect.Width() - extraW), std::max(1, rect.Height() - extraH));
    // Lets the move and resize take effect where they can before returning, so size messages may
    // already be posted by then.
    ProcessEvents();
}

uint32_t GtkPlatformWindow::GetStyle() {
    if (!window) return 0;
    uint32_t style = 0;
    if (gtk_widget_get_visible(window)) style |= WindowStyle::kVisible;
    // The window manager draws caption and border together.
    if (gtk_window_get_decorated(GTK_WINDOW(window))) style |= WindowStyle::kCaption | WindowStyle::kSizingBorder;
    return style;
}

void GtkPlatformWindow::SetStyle(uint32_t style) {
    if (!window) return;
    // Only the decorations: a window made not resizable here would shrink to its request
    // and could not fill a monitor.
    gtk_window_set_decorated(GTK_WINDOW(window), (style & WindowStyle::kCaption) != 0);
    // A style without kVisible hides the window.
    gtk_widget_set_visible(window, (style & WindowStyle::kVisible) != 0);
}

void GtkPlatformWindow::ShowMenuBar(bool show) {
    // Hiding keeps the items, so ActivateMenuItem still works without a visible bar.
    if (menuBar) gtk_widget_set_visible(menuBar, show);
}

std::vector<ScreenRect> GtkPlatformWindow::MonitorRects() {
    std::vector<ScreenRect> rects;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return rects;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    // The first pass takes just the leading monitor and the second the rest in GDK's order: with
    // three monitors and the second one primary, the result is 1, 0, 2.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < count; i++) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            // The primary one first (the first one when none is marked primary).
            const bool first = primary ? monitor == primary : i == 0;
            if (!monitor || first != (pass == 0)) continue;
            GdkRectangle r;
            gdk_monitor_get_geometry(monitor, &r);
            rects.push_back(ScreenRect{r.x, r.y, r.x + r.width, r.y + r.height});
        }
    }
    return rects;
}

void GtkPlatformWindow::GetMonitorSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // Tries the monitor the window is on, then the primary one, then the first. With none, both
    // sizes stay 0.
    GdkMonitor* monitor = nullptr;
    if (window && gtk_widget_get_window(window)) monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window));
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    *width = r.width;
    *height = r.height;
}

uint32_t GtkPlatformWindow::DoubleClickTime() {
    GtkSettings* settings = gtk_settings_get_default();
    gint ms = 0;
    if (settings) g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
    // A missing or zero setting falls back to the default.
    return ms > 0 ? uint32_t(ms) : kDefaultDoubleClickMs;
}

bool GtkPlatformWindow::GetPointer(int32_t* x, int32_t* y) {
    *x = *y = -1;
    if (!area || !gtk_widget_get_window(area)) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(area));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gint px, py;
    gdk_window_get_device_position(gtk_widget_get_window(area), pointer, &px, &py, nullptr);
    *x = px;
    *y = py;
    // A pointer outside the area gives false but still leaves its position in x and y, possibly
    // negative; both are -1 when no position could be read.
    return px >= 0 && py >= 0 && px < gtk_widget_get_allocated_width(area) && py < gtk_widget_get_allocated_height(area);
}
