/*
 * Builds the modal security warning and runs it until the user answers. RunSecurityWarning looks
 * up a parent among the process's GTK windows, shortens the two texts to a fixed pixel width, and
 * places the dialog over that parent before it blocks in gtk_dialog_run. The shortening needs text
 * widths, which PangoTextMeasurer takes from the label that will show the text, so its font
 * decides where the text is cut. The labels must therefore be packed and named before they are
 * measured, and filled before the dialog's own size is read.
 */
#include "platform/gtk/GtkPlayerDialogs.h"

#include "platform/gtk/GtkPlatformWindow.h"

namespace {

// The player's top-level window: the first visible top-level that is not a dialog.
GtkWindow* FindOwnerWindow() {
    // The list belongs to the caller but the windows in it do not, so g_list_free releases only
    // the list nodes and the returned window carries no reference of its own. The result is null
    // when no window qualifies; the dialog is then created without a parent.
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = windows; l && !found; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (gtk_widget_get_visible(GTK_WIDGET(w)) && !GTK_IS_DIALOG(w) &&
            gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL)
            found = w;
    }
    g_list_free(windows);
    return found;
}

GtkWidget* WarningLabel() {
    GtkWidget* label = gtk_label_new(nullptr);
    // Aligned to the left edge; the size request fixes the minimum width at that of the shortened
    // text and leaves the height to GTK.
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_size_request(label, GtkPlayerDialogs::kWarningTextWidth, -1);
    return label;
}

void SetShortened(GtkWidget* label, const std::string& text, char separator, TextMeasurer::EllipsizeMode mode) {
    PangoTextMeasurer measurer;
    const std::string shown = measurer.Attach(label) ? measurer.EllipsizeToWidth(
                                                           text, separator, GtkPlayerDialogs::kWarningTextWidth, mode)
                                                     : text;
    gtk_label_set_text(GTK_LABEL(label), shown.c_str());
}

// Where the warning goes: over its owner, inside the monitor's work area (which leaves
// out the panels).
void PlaceOverOwner(GtkWindow* dialog, GtkWindow* owner) {
    if (!owner) return;
    gint w = 0, h = 0, ownerX = 0, ownerY = 0, ownerW = 0, ownerH = 0;
    gtk_window_get_size(dialog, &w, &h);
    gtk_window_get_position(owner, &ownerX, &ownerY);
    gtk_window_get_size(owner, &ownerW, &ownerH);
    GdkRectangle area = {0, 0, 0, 0};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(owner));
    GdkWindow* ownerWindow = gtk_widget_get_window(GTK_WIDGET(owner));
    // A window that is not realized has no GdkWindow to look up a monitor by, so the primary
    // monitor stands in. If there is no monitor either, the area stays empty and the dialog
    // remains where GTK puts it.
    GdkMonitor* monitor = ownerWindow ? gdk_display_get_monitor_at_window(display, ownerWindow)
                                      : gdk_display_get_primary_monitor(display);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= 0) return;
    // The limits passed are the right and bottom edges, not the size: a work area at x 1920 that
    // is 1280 wide gives 3200.
    const DialogPlacement p =
        PlaceDialogOverOwner(w, h, ownerX, ownerY, ownerW, ownerH, area.x + area.width, area.y + area.height);
    gtk_window_move(dialog, p.x, p.y);
}

}  // namespace

bool PangoTextMeasurer::Attach(GtkWidget* w) {
    widget = w;
    return widget != nullptr;
}

int32_t PangoTextMeasurer::LineHeight() {
    if (!widget) return 1;
    // The sample has a capital and a descender. Every failure gives 1, so the height is never zero
    // or negative.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "Ag");
    if (!layout) return 1;
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return height > 0 ? height : 1;
}

int32_t PangoTextMeasurer::TextWidth(const std::string& utf8) {
    if (!widget) return 1;
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
    if (!layout) return 1;
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width;
}

int32_t GtkPlayerDialogs::RunSecurityWarning(PlatformWindow* owner, const SecurityWarningRequest& request) {
    (void)owner;
    // -1 means the warning could not be shown, which differs from either answer of the user.
    if (!GtkPlatformWindow::InitDisplay()) return -1;
    GtkWindow* parent = FindOwnerWindow();
    GtkWidget* dialog = gtk_dialog_new_with_buttons(request.caption.c_str(), parent, GTK_DIALOG_MODAL, "_Settings...",
                                                    kResponseSettings, "_OK", kResponseContinue, nullptr);
    if (!dialog) return -1;
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name("dialog-warning", GTK_ICON_SIZE_DIALOG), FALSE,
                       FALSE, 0);
    GtkWidget* pathLabel = WarningLabel();
    GtkWidget* otherLabel = WarningLabel();
    gtk_widget_set_name(pathLabel, "warning-path");
    gtk_widget_set_name(otherLabel, "warning-other");
    gtk_box_pack_start(GTK_BOX(texts), pathLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), otherLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);

    // A path is cut at its slashes. The second text is either another path or a domain, which is
    // cut at its dots in its own mode.
    SetShortened(pathLabel, request.path, '/', TextMeasurer::EllipsizeMode::Plain);
    if (request.otherIsPath) SetShortened(otherLabel, request.other, '/', TextMeasurer::EllipsizeMode::Plain);
    else SetShortened(otherLabel, request.other, '.', TextMeasurer::EllipsizeMode::Domain);

    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseContinue);
    gtk_widget_show_all(dialog);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), kResponseContinue))
        gtk_widget_grab_focus(ok);
    PlaceOverOwner(GTK_WINDOW(dialog), parent);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The response is already copied, so the dialog can go. GTK's own responses, such as the one
    // for closing the window, are negative and cannot be mistaken for the two button ids.
    gtk_widget_destroy(dialog);
    // Closing the window or Escape goes on like OK.
    return response == kResponseSettings ? kWarningSettings : kWarningContinue;
}

bool GtkPlayerDialogs::RunPrintDialog(PlatformWindow* owner, PrintDialogRequest& request) {
    (void)owner;
    (void)request;
    return false;
}
