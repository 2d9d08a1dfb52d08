// Reads the input as the text of timed input events. A text read is written back line
// by line and must read back as the same events; a text refused names a line of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input-lib/InputScript.h"

namespace {

constexpr size_t kMaxInputBytes = 64 * 1024;

int32_t LineCount(std::string_view text) {
    int32_t lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<InputEvent> events;
    InputScriptError error;
    if (!ParseInputScript(text, &events, &error)) {
        if (error.line < 1 || error.line > LineCount(text) || error.message.empty()) std::abort();
        return 0;
    }
    std::string written;
    for (size_t i = 0; i < events.size(); i++) {
        if (i > 0 && events[i].frame < events[i - 1].frame) std::abort();
        written += InputEventText(events[i]) + "\n";
    }
    std::vector<InputEvent> again;
    if (!ParseInputScript(written, &again, &error) || again != events) std::abort();
    return 0;
}
