/*
 * Keeps two direct-mapped tables that turn an address in the script code into the string or
 * constant pool made from it earlier. The address alone picks the slot, and a Find call then
 * compares the slot's copy of the bytes with the code. A Remember call overwrites whatever the
 * slot held, so two addresses that share a slot evict each other and cost only a miss.
 */
#include "player/ActionCaches.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "player/ScriptString.h"

bool ActionCaches::DefaultEnabled() {
    const char* setting = std::getenv("QVX_SCRIPT_FAST_PATHS");
    return !setting || std::strcmp(setting, "0") != 0;
}

ActionCaches::ActionCaches(GarbageCollector* collector)
    : textRoot(collector, textStrings, sizeof(textStrings)), poolRoot(collector, pools, sizeof(pools)) {}

// Fixed whatever the movie holds: the text slots, the pool slots and their roots (the
// pools' operand copies add at most kPoolSlots * kLongestCachedPool bytes).
static_assert(sizeof(ActionCaches) - sizeof(InlineCaches) <= 48 * 1024, "the caches' fixed part stays small");

// Folds higher address bits into the low ten; the mask needs a power-of-two slot count. Address
// 0x1403 gives 0x1403 ^ 5 = 0x1406, slot 6.
uint32_t ActionCaches::SlotOf(const char* text) {
    auto a = uint32_t(reinterpret_cast<uintptr_t>(text));
    return (a ^ (a >> 10) ^ (a >> 20)) & (kTextSlots - 1);
}

ScriptString* ActionCaches::FindText(const uint8_t* at, const uint8_t* end, bool legacy, uint32_t* length) const {
    const char* text = reinterpret_cast<const char*>(at);
    uint32_t i = SlotOf(text);
    const TextSlot& slot = textSlots[i];
    // The room check comes before memcmp: a text of length 3 needs 4 bytes before end, its
    // terminating zero included.
    if (slot.at != text || slot.legacy != legacy || uint32_t(end - at) <= slot.length ||
        std::memcmp(slot.bytes, text, slot.length + 1u) != 0)
        return nullptr;
    *length = slot.length;
    return textStrings[i].GetString();
}

void ActionCaches::RememberText(const char* text, uint32_t length, bool legacy, ScriptString* string) {
    // The length limit also keeps the copy, zero included, within the slot's 28 bytes.
    if (length > kLongestCachedText || !string || string->IsEmpty()) return;
    uint32_t i = SlotOf(text);
    TextSlot& slot = textSlots[i];
    slot.at = text;
    slot.length = uint8_t(length);
    slot.legacy = legacy;
    std::memcpy(slot.bytes, text, length + 1);
    textStrings[i].SetInternedStringObject(string);
}

uint32_t ActionCaches::PoolSlotOf(const uint8_t* operand) {
    auto a = uint32_t(reinterpret_cast<uintptr_t>(operand));
    return (a ^ (a >> 7) ^ (a >> 17)) & (kPoolSlots - 1);
}

ConstantPool* ActionCaches::FindPool(const uint8_t* operand, uint32_t length, uint32_t key) const {
    uint32_t i = PoolSlotOf(operand);
    const PoolSlot& slot = poolSlots[i];
    if (slot.at != operand || slot.length != length || slot.key != key || !slot.bytes ||
        std::memcmp(slot.bytes.get(), operand, length) != 0)
        return nullptr;
    return pools[i];
}

void ActionCaches::RememberPool(const uint8_t* operand, uint32_t length, uint32_t key, ConstantPool* pool) {
    if (length > kLongestCachedPool || !pool) return;
    uint32_t i = PoolSlotOf(operand);
    PoolSlot& slot = poolSlots[i];
    // Allocated once at full size and reused by later pools. If that fails, the slot stays
    // unfilled and FindPool keeps missing.
    if (!slot.bytes) slot.bytes.reset(new (std::nothrow) uint8_t[kLongestCachedPool]);
    if (!slot.bytes) return;
    std::memcpy(slot.bytes.get(), operand, length);
    slot.at = operand;
    slot.length = length;
    slot.key = key;
    pools[i] = pool;
}
