/*
 * Converts text between code pages and UTF-16 through iconv, keeping opened descriptor pairs in a
 * small table. Each public conversion or query takes gLock, lets FindEntry find or open the page's
 * pair, and holds the lock until it is done, because a table slot can be reused for another page.
 * Both conversions run Convert, which hands output chunks to an OutputBytes and asks a callback
 * how to step over bad input. The system code page is a separate atomic outside that lock.
 */
#include "system/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

std::atomic<uint32_t> gSystemCodePage{kCodePageWestern};

constexpr char16_t kReplacementUnit = 0xFFFD;
constexpr int kMaxCachedCodePages = 8;

// One iconv pair per code page; a descriptor holds state, so every use is under gLock.
struct CodePageEntry {
    uint32_t codePage = 0;
    // False also marks a page iconv could not open in both directions, so FindEntry answers null
    // for it later without trying again.
    bool valid = false;
    iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
    iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);
    bool leadBytes[256] = {};
    bool multiByte = false;
};

std::mutex gLock;
CodePageEntry gEntries[kMaxCachedCodePages];
int gEntryCount = 0;

// Feeds each byte from 0x80 up to toUtf16 on its own. On page 932, 0x81 alone ends in EINVAL and
// is marked as a lead byte; an undefined byte fails with another error and is not. Bytes below
// 0x80 are not tested and stay false.
void ComputeLeadBytes(CodePageEntry& e) {
    for (int b = 0x80; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        char outBuf[8];
        char* ip = in;
        size_t il = 1;
        char* op = outBuf;
        size_t ol = sizeof outBuf;
        // Back to the initial state, so an unfinished byte from the previous round cannot join
        // this one.
        iconv(e.toUtf16, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(e.toUtf16, &ip, &il, &op, &ol);
        // An incomplete sequence: the byte needs a trail byte.
        if (r == static_cast<size_t>(-1) && errno == EINVAL) {
            e.leadBytes[b] = true;
            e.multiByte = true;
        }
    }
}

// Caller holds gLock.
CodePageEntry* FindEntry(uint32_t codePage) {
    for (int i = 0; i < gEntryCount; ++i) {
        if (gEntries[i].codePage == codePage) return gEntries[i].valid ? &gEntries[i] : nullptr;
    }
    CodePageEntry* e;
    if (gEntryCount < kMaxCachedCodePages) {
        e = &gEntries[gEntryCount++];
    } else {
        // Reuse the last slot; a player uses two or three code pages at most.
        e = &gEntries[kMaxCachedCodePages - 1];
        // A slot that failed to open has nothing left to close. An entry pointer handed out
        // earlier for this slot now describes another page, so callers must not keep one past the
        // lock.
        if (e->valid) {
            iconv_close(e->toUtf16);
            iconv_close(e->fromUtf16);
        }
        *e = CodePageEntry();
    }
    e->codePage = codePage;
    char name[24];
    std::snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(codePage));
    e->toUtf16 = iconv_open("UTF-16LE", name);
    e->fromUtf16 = iconv_open(name, "UTF-16LE");
    if (e->toUtf16 == reinterpret_cast<iconv_t>(-1) || e->fromUtf16 == reinterpret_cast<iconv_t>(-1)) {
        if (e->toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(e->toUtf16);
        if (e->fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(e->fromUtf16);
        e->valid = false;
        return nullptr;
    }
    e->valid = true;
    ComputeLeadBytes(*e);
    return e;
}

// Runs iconv over the whole input in chunks; sink(chunk, bytes) receives the output.
// badInput(in, left) is called for an undefined or incomplete sequence and returns how
// many input bytes to skip after writing its replacement through the sink.
template <typename Sink, typename Bad>
void Convert(iconv_t cd, const char* in, size_t inBytes, Sink sink, Bad badInput) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    size_t il = inBytes;
    char chunk[512];
    while (il > 0) {
        char* op = chunk;
        size_t ol = sizeof chunk;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Saved before the sink runs, since calls made there may change errno.
        int err = errno;
        sink(chunk, static_cast<size_t>(op - chunk));
        if (r != static_cast<size_t>(-1)) break;
        // The chunk is full. ip and il are already past what was converted, so the next round goes
        // on from there with the descriptor's state kept.
        if (err == E2BIG) continue;
        size_t skip = badInput(ip, il);
        if (skip > il) skip = il;
        ip += skip;
        il -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* op = chunk;
    size_t ol = sizeof chunk;
    // Without input, iconv writes the bytes that bring a stateful encoding back to its initial
    // state; for other encodings this adds nothing.
    iconv(cd, nullptr, nullptr, &op, &ol);
    sink(chunk, static_cast<size_t>(op - chunk));
}

// Collects output into a caller buffer, or only counts it.
struct OutputBytes {
    char* out;
    size_t capacity;
    size_t length = 0;
    bool overflow = false;
    void Put(const char* bytes, size_t n) {
        if (out) {
            if (length + n > capacity) {
                overflow = true;
                // Fills the buffer to its end: with capacity 4 and length 3, a 2-byte put copies
                // one byte. The conversions then return 0, although out holds this partial output.
                size_t room = capacity - length;
                std::memcpy(out + length, bytes, room);
                length = capacity;
                return;
            }
            std::memcpy(out + length, bytes, n);
        }
        length += n;
    }
};

}  // namespace

uint32_t SystemAnsiCodePage() { return gSystemCodePage.load(std::memory_order_relaxed); }

void SetSystemAnsiCodePage(uint32_t codePage) {
    gSystemCodePage.store(codePage, std::memory_order_relaxed);
}

bool CodePageIsSupported(uint32_t codePage) {
    std::lock_guard<std::mutex> guard(gLock);
    return FindEntry(codePage) != nullptr;
}

size_t CodePageToUtf16(uint32_t codePage, const char* bytes, size_t count, char16_t* out,
                       size_t outUnits) {
    if (!bytes && count) return 0;
    std::lock_guard<std::mutex> guard(gLock);
    CodePageEntry* e = FindEntry(codePage);
    if (!e) return 0;
    OutputBytes sink{reinterpret_cast<char*>(out), outUnits * sizeof(char16_t)};
    const char16_t replacement = kReplacementUnit;
    Convert(
        e->toUtf16, bytes, count,
        [&](const char* b, size_t n) { sink.Put(b, n); },
        [&](const char*, size_t) {
            sink.Put(reinterpret_cast<const char*>(&replacement), sizeof replacement);
            // One byte, not the whole sequence, so the byte after a bad lead byte is tried again
            // as the start of a character.
            return size_t{1};
        });
    if (sink.overflow) return 0;
    return sink.length / sizeof(char16_t);
}

size_t Utf16ToCodePage(uint32_t codePage, const char16_t* units, size_t count, char* out,
                       size_t outBytes) {
    if (!units && count) return 0;
    std::lock_guard<std::mutex> guard(gLock);
    CodePageEntry* e = FindEntry(codePage);
    if (!e) return 0;
    OutputBytes sink{out, outBytes};
    Convert(
        e->fromUtf16, reinterpret_cast<const char*>(units), count * sizeof(char16_t),
        [&](const char* b, size_t n) { sink.Put(b, n); },
        [&](const char*, size_t) {
            sink.Put("?", 1);
            // Steps over one UTF-16 unit. A surrogate pair the page cannot write gives two
            // question marks, as its second half is then refused on its own.
            return sizeof(char16_t);
        });
    if (sink.overflow) return 0;
    return sink.length;
}

bool CodePageIsLeadByte(uint32_t codePage, uint8_t byte) {
    std::lock_guard<std::mutex> guard(gLock);
    CodePageEntry* e = FindEntry(codePage);
    return e && e->leadBytes[byte];
}

bool CodePageIsMultiByte(uint32_t codePage) {
    std::lock_guard<std::mutex> guard(gLock);
    CodePageEntry* e = FindEntry(codePage);
    return e && e->multiByte;
}
