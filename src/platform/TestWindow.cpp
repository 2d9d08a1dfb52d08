/*
 * Plays the part of a desktop window in memory, so a test can drive the player and read back what
 * it did. Input and size changes become messages on a queue, and RunMessageLoop dispatches them
 * later; nothing is handled inside the sending call. Window geometry is computed from the client
 * size, the style and the menu bar. Dialogs and popup menus record the request and then consume
 * the next scripted answer, so answers have to be queued before the call that needs them.
 */
#include "platform/TestWindow.h"

#include <algorithm>
#include <cstring>

#include "platform/DibSurface.h"

bool MemoryClipboard::Get(Format format, std::string* out) {
    // When the format is absent, out keeps its old value, so callers must look at the result.
    if (!present[format]) return false;
    *out = data[format];
    return true;
}

void MemoryClipboard::Empty() {
    for (int i = 0; i < kFormatCount; ++i) {
        present[i] = false;
        data[i].clear();
    }
}

void MemoryClipboard::Set(Format format, const std::string& bytes) {
    // Presence is kept apart from the bytes, so a format set to an empty string still counts as
    // present.
    present[format] = true;
    data[format] = bytes;
}

int32_t TestWindow::RunMessageLoop() {
    Message message;
    // The test has posted what it wants run; the loop ends at quit or when none is left.
    while (queue.Take(&message)) {
        // Dispatch returns false for the message that ends the loop, and its wParam becomes the
        // exit code; running out of messages gives 0.
        if (!Dispatch(message)) return int32_t(message.wParam);
    }
    return 0;
}

// Sets the size without posting a size message, unlike SetClientSize.
bool TestWindow::Create(const std::string& text, int32_t width, int32_t height) {
    title = text;
    clientWidth = width;
    clientHeight = height;
    created = true;
    return true;
}

// The new size is readable at once, while the size message waits for the loop. The outer corner
// stays put, so the window grows to the right and downwards.
void TestWindow::SetClientSize(int32_t width, int32_t height) {
    clientWidth = width;
    clientHeight = height;
    Message m;
    m.id = WindowMessage::kSize;
    m.width = width;
    m.height = height;
    queue.PostMessage(m);
}

// Height of everything above the client area. With the default measures and a filled menu bar this
// is 4 + 22 + 20 = 46, or 66 when the client width is below menuWrapWidth. An empty menu bar takes
// no room even while shown.
int32_t TestWindow::TopFrame(int32_t clientW) const {
    int32_t top = Border();
    if (style & WindowStyle::kCaption) top += captionHeight;
    if (menuBarShown && !menuBar.empty()) top += clientW < menuWrapWidth ? 2 * menuLineHeight : menuLineHeight;
    return top;
}

ScreenRect TestWindow::GetWindowRect() {
    const int32_t border = Border();
    // TopFrame already holds the upper border, so only the lower one is added. A 640 x 480 client
    // with the default frame and a one-line menu bar gives 100, 80, 748, 610.
    return ScreenRect{windowLeft, windowTop, windowLeft + clientWidth + 2 * border,
                      windowTop + TopFrame(clientWidth) + clientHeight + border};
}

ScreenRect TestWindow::GetClientScreenRect() {
    const int32_t left = windowLeft + Border();
    const int32_t top = windowTop + TopFrame(clientWidth);
    return ScreenRect{left, top, left + clientWidth, top + clientHeight};
}

void TestWindow::FitClientTo(const ScreenRect& outer) {
    windowLeft = outer.left;
    windowTop = outer.top;
    // The width comes first because the menu bar's height depends on it. Both sizes stop at 0 when
    // the frame is larger than the outer rectangle.
    const int32_t w = std::max(0, outer.Width() - 2 * Border());
    const int32_t h = std::max(0, outer.Height() - TopFrame(w) - Border());
    if (w != clientWidth || h != clientHeight) SetClientSize(w, h);
}

void TestWindow::MoveWindow(const ScreenRect& rect) {
    moves++;
    FitClientTo(rect);
}

// The outer rectangle must be measured before the style changes, since the frame is derived from
// the style. It then stays fixed and the client area takes up the difference: dropping caption and
// sizing border around 640 x 480 with a one-line menu gives 648 x 510.
void TestWindow::SetStyle(uint32_t newStyle) {
    const ScreenRect outer = GetWindowRect();
    style = newStyle;
    FitClientTo(outer);
}

// Keeps the outer rectangle as SetStyle does, so hiding a one-line menu bar makes the client area
// 20 rows taller by default.
void TestWindow::ShowMenuBar(bool show) {
    const ScreenRect outer = GetWindowRect();
    menuBarShown = show;
    FitClientTo(outer);
}

std::vector<ScreenRect> TestWindow::MonitorRects() {
    if (!monitors.empty()) return monitors;
    return {ScreenRect{0, 0, monitorWidth, monitorHeight}};
}

void TestWindow::GetClientSize(int32_t* width, int32_t* height) {
    *width = clientWidth;
    *height = clientHeight;
}

void TestWindow::Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) {
    Message m;
    m.id = WindowMessage::kPaint;
    m.x = x;
    m.y = y;
    m.width = width;
    m.height = height;
    queue.PostMessage(m);
}

// Records a copy of the pixels, so later changes to the surface don't alter what a test inspects.
// Only the two formats with 4 bytes per pixel are taken.
bool TestWindow::DrawSurface(const DibSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!surface.bits || (surface.format != DibSurface::kRgb32 && surface.format != DibSurface::kArgb32)) {
        return false;
    }
    // Clipping rewrites the rectangle in place; the record therefore holds the clipped position
    // and size, and nothing is recorded when the clip fails.
    if (!surface.ClipRect(&x, &y, &width, &height)) return false;
    Drawn d{x, y, width, height, {}};
    d.pixels.resize(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(&d.pixels[size_t(row) * size_t(width)], surface.TopDownRow(y + row) + size_t(x) * 4,
                    size_t(width) * 4);
    }
    drawn.push_back(std::move(d));
    return true;
}

// Searches depth first and returns the first match. An entry with children is never matched
// itself, even if its own id is equal. The pointer leads into the given list and ends with it.
static MenuItem* FindIn(std::vector<MenuItem>& items, uint32_t commandId) {
    for (MenuItem& item : items) {
        if (!item.children.empty()) {
            if (MenuItem* found = FindIn(item.children, commandId)) return found;
        } else if (item.commandId == commandId && !item.IsSeparator()) {
            return &item;
        }
    }
    return nullptr;
}

const MenuItem* TestWindow::FindMenuItem(uint32_t commandId) const {
    // The cast lets the const lookup share the search with the setters; FindIn itself changes
    // nothing.
    return FindIn(const_cast<std::vector<MenuItem>&>(menuBar), commandId);
}

// A disabled entry doesn't end the search, so a later enabled entry with the same key can still
// answer. Id 0 means no match.
static uint32_t FindAccelerator(const std::vector<MenuItem>& items, uint32_t key, uint32_t modifiers) {
    for (const MenuItem& item : items) {
        if (!item.children.empty()) {
            if (uint32_t id = FindAccelerator(item.children, key, modifiers)) return id;
        } else if (item.accelerator.MatchesKey(key, modifiers) && item.enabled) {
            return item.commandId;
        }
    }
    return 0;
}

uint32_t TestWindow::AcceleratorCommand(uint32_t key, uint32_t modifiers) const {
    return FindAccelerator(menuBar, key, modifiers);
}

// An id that isn't in the menu bar is ignored.
void TestWindow::SetMenuItemState(uint32_t commandId, bool enabled, bool checked) {
    if (MenuItem* item = FindIn(menuBar, commandId)) {
        item->enabled = enabled;
        item->checked = checked;
    }
}

void TestWindow::SetMenuItemText(uint32_t commandId, const std::string& text) {
    if (MenuItem* item = FindIn(menuBar, commandId)) item->text = text;
}

// The scripted id is returned as it is, without checking that the menu contains it; 0 means
// nothing was chosen.
uint32_t TestWindow::TrackPopupMenu(const std::vector<MenuItem>& items, int32_t, int32_t) {
    popups.push_back(items);
    if (popupAnswers.empty()) return 0;
    uint32_t id = popupAnswers.front();
    popupAnswers.pop_front();
    return id;
}

MessageBoxAnswer TestWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                            MessageBoxKind kind) {
    asked.push_back(Asked{"message", text, caption});
    // Without a script, a box of kind Ok answers Ok and the other kinds answer No.
    if (messageBoxAnswers.empty()) return kind == MessageBoxKind::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::No;
    MessageBoxAnswer a = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return a;
}

// Shared by the file and location dialogs. With no answer left it reports a cancel and leaves out
// untouched.
static bool TakeAnswer(std::deque<std::string>& answers, std::string* out) {
    if (answers.empty()) return false;
    *out = answers.front();
    answers.pop_front();
    return true;
}

bool TestWindow::ChooseFileToOpen(const std::string& text, const std::vector<FileFilter>&, std::string* outPath) {
    asked.push_back(Asked{"open", text, ""});
    return TakeAnswer(fileAnswers, outPath);
}

// Takes from the same list as ChooseFileToOpen, so a test queues paths in the order the dialogs
// appear. The suggested name is recorded as the caption.
bool TestWindow::ChooseFileToSave(const std::string& text, const std::string& suggestedName, std::string* outPath) {
    asked.push_back(Asked{"save", text, suggestedName});
    return TakeAnswer(fileAnswers, outPath);
}

bool TestWindow::AskLocation(const std::string& text, const std::string& prompt, std::string* outText) {
    // The prompt goes into the record's text and the dialog title into its caption.
    asked.push_back(Asked{"location", prompt, text});
    return TakeAnswer(locationAnswers, outText);
}

void TestWindow::ShowAbout(const std::string& text, const std::string& body) {
    asked.push_back(Asked{"about", body, text});
}

bool TestWindow::SetCursor(CursorKind kind) {
    if (int(kind) < 0 || int(kind) > 4) return false;
    cursor = kind;
    return true;
}

void TestWindow::GetMonitorSize(int32_t* width, int32_t* height) {
    *width = monitorWidth;
    *height = monitorHeight;
}

bool TestWindow::GetPointer(int32_t* x, int32_t* y) {
    *x = pointerX;
    *y = pointerY;
    // The position is written even when the answer is false. The far edges are outside: at a width
    // of 640, x = 639 is in and 640 is not.
    return pointerX >= 0 && pointerY >= 0 && pointerX < clientWidth && pointerY < clientHeight;
}

void TestWindow::SendCommand(uint32_t commandId) {
    Message m;
    m.id = WindowMessage::kCommand;
    m.wParam = commandId;
    queue.PostMessage(m);
}

void TestWindow::SendMouse(uint32_t message, int32_t x, int32_t y, uint32_t modifiers) {
    Message m;
    m.id = message;
    m.x = x;
    m.y = y;
    m.modifiers = modifiers;
    queue.PostMessage(m);
}

// Only key presses are translated; other key messages pass through unchanged. A press that matches
// queues the command instead of the key message, never both.
void TestWindow::SendKey(uint32_t message, uint32_t code, uint32_t modifiers) {
    // An accelerator turns a key press into its command, as the menu bar would.
    if (message == WindowMessage::kKeyDown && acceleratorsEnabled) {
        if (uint32_t id = AcceleratorCommand(code, modifiers)) {
            SendCommand(id);
            return;
        }
    }
    Message m;
    m.id = message;
    m.wParam = code;
    m.modifiers = modifiers;
    queue.PostMessage(m);
}

void TestWindow::DropFiles(const std::vector<std::string>& paths) {
    // Without acceptance the drop vanishes and no message is queued.
    if (!acceptsDrops) return;
    Message m;
    m.id = WindowMessage::kDropFiles;
    m.paths = paths;
    queue.PostMessage(m);
}
