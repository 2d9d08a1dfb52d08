#include "platform/PlatformWindow.h"

bool PlatformWindow::Dispatch(const Message& message) {
    if (message.id == WindowMessage::kQuit) return false;
    if (handler) handler->HandleMessage(message);
    return true;
}

bool PlatformWindow::DispatchPending(int32_t* exitCode) {
    Message message;
    // Only what waits now: a handler that posts again does not keep this loop busy.
    for (size_t n = queue.Pending(); n > 0 && queue.Take(&message); --n) {
        if (!Dispatch(message)) {
            if (exitCode) *exitCode = int32_t(message.wParam);
            return false;
        }
    }
    return true;
}
