/*
 * Reads both kinds of tag from bytes in memory into an Id3Tags, keeping no state between calls.
 * ReadId3v2 checks the header, undoes version 3 unsynchronisation, steps over an extended header
 * and walks the frames. A frame that is kept goes through ReadFrame, which applies its flags,
 * FrameValue, which decodes the text, and StoreFrame, which names it. Both readers store through
 * Set, so when they fill the same Id3Tags the later one replaces the names they share.
 */
#include "sound/Id3Tag.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/Encodings.h"

void Id3Tags::Set(const std::string& name, const std::string& value) {
    for (auto& entry : values) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

// The pointer refers into values, so a later Set may change the text behind it or leave it
// dangling.
const std::string* Id3Tags::Find(const std::string& name) const {
    for (const auto& entry : values)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

namespace {

// Version 1 fields: offset and width within the block.
constexpr size_t kSongOffset = 3, kArtistOffset = 33, kAlbumOffset = 63, kYearOffset = 93, kCommentOffset = 97;
constexpr size_t kNameWidth = 30, kYearWidth = 4, kShortCommentWidth = 28;
constexpr size_t kTrackMarker = 125, kTrackByte = 126, kGenreByte = 127;

// A field that fills its width has no terminator, so width bounds the scan. Whitespace is then cut
// from the end; a field of spaces gives an empty string.
std::string Trimmed(const uint8_t* bytes, size_t width) {
    size_t n = 0;
    while (n < width && bytes[n]) ++n;
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\t' || bytes[n - 1] == '\r' || bytes[n - 1] == '\n')) --n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Seven bits per byte, most significant first; false when a byte has its top bit.
bool Syncsafe32(const uint8_t* p, uint32_t* value) {
    // Joining the four bytes tests their top bits at once; on failure value stays unwritten.
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    *value = uint32_t{p[0]} << 21 | uint32_t{p[1]} << 14 | uint32_t{p[2]} << 7 | p[3];
    return true;
}

// Drops each 0x00 that follows a 0xFF.
std::vector<uint8_t> Resynchronised(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The test looks at the input, not at what was kept, so FF 00 00 becomes FF 00: one zero
        // goes for each FF.
        if (p[i] == 0 && i > 0 && p[i - 1] == 0xFF) continue;
        out.push_back(p[i]);
    }
    return out;
}

void AppendUnit(std::string* out, char16_t unit) {
    char bytes[4];
    const int n = EncodeUtf8Unit(unit, bytes, bytes + sizeof bytes);
    out->append(bytes, static_cast<size_t>(n));
}

// The values match the encoding byte stored in a frame; FrameValue refuses a byte above kUtf8.
enum Encoding : uint8_t { kLatin1 = 0, kUtf16WithMark = 1, kUtf16BigEndian = 2, kUtf8 = 3 };

// Decodes one text up to its terminator or the end; *p moves past the terminator.
std::string DecodeText(const uint8_t*& p, const uint8_t* end, uint8_t encoding) {
    std::string out;
    if (encoding == kLatin1 || encoding == kUtf8) {
        while (p < end && *p) {
            if (encoding == kUtf8)
                out.push_back(static_cast<char>(*p));
            else
                AppendUnit(&out, *p);
            ++p;
        }
        if (p < end) ++p;
        return out;
    }
    // Big-endian also serves marked text that lacks its mark. The mark is looked for on each call,
    // so a description and the value after it may differ in byte order.
    bool bigEndian = true;
    if (encoding == kUtf16WithMark && end - p >= 2) {
        if (p[0] == 0xFF && p[1] == 0xFE) {
            bigEndian = false;
            p += 2;
        } else if (p[0] == 0xFE && p[1] == 0xFF) {
            p += 2;
        }
    }
    while (end - p >= 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>(p[0] << 8 | p[1]) : static_cast<char16_t>(p[1] << 8 | p[0]);
        p += 2;
        if (!unit) return out;
        AppendUnit(&out, unit);
    }
    // A single byte left over cannot form a unit; moving p to the end drops it, and a following
    // read finds nothing.
    p = end;
    return out;
}

bool IsReadFrame(const char* id) {
    return id[0] == 'T' || id[0] == 'W' || std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id + 1, "XXX", 3) == 0;
}

struct FrameName {
    const char* id;
    const char* name;
};
constexpr FrameName kNamedFrames[] = {{"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songname"},
                                      {"TYER", "year"},  {"TRCK", "track"}, {"COMM", "comment"}};

// One frame's value by its kind: text and comments carry an encoding, URLs are Latin-1,
// and a description before the value is read and dropped.
bool FrameValue(const std::string& id, const uint8_t* p, const uint8_t* end, std::string* value) {
    const bool isComment = id == "COMM";
    const bool hasDescription = isComment || id.compare(1, 3, "XXX") == 0;
    const bool isUrl = id[0] == 'W' && id != "WXXX";
    uint8_t encoding = kLatin1;
    // Plain URL frames have no encoding byte. WXXX has one, but it applies to the description; the
    // URL itself is read as Latin-1.
    if (!isUrl) {
        if (p >= end) return false;
        encoding = *p++;
        if (encoding > kUtf8) return false;
    }
    // Steps over the three-byte language code, or over what is left when the frame is shorter.
    if (isComment) p += std::min<ptrdiff_t>(3, end - p);
    if (hasDescription) DecodeText(p, end, encoding);
    *value = DecodeText(p, end, id == "WXXX" ? uint8_t{kLatin1} : encoding);
    return true;
}

// A named frame is stored twice: TIT2 sets both "songname" and "TIT2". COMM differs: "comment"
// holds the latest text, while the comments list keeps them all.
void StoreFrame(const std::string& id, const std::string& value, Id3Tags* tags) {
    for (const FrameName& f : kNamedFrames)
        if (id == f.id) tags->Set(f.name, value);
    if (id == "COMM")
        tags->comments.push_back(value);
    else
        tags->Set(id, value);
}

// Frame flags of each version.
constexpr uint16_t kV4Accepted = 0x704F, kV4Grouping = 0x0040, kV4Compressed = 0x0008, kV4Encrypted = 0x0004,
                   kV4Unsynchronised = 0x0002, kV4DataLength = 0x0001;
constexpr uint16_t kV3Accepted = 0xE0E0, kV3Compressed = 0x0080, kV3Encrypted = 0x0040, kV3Grouping = 0x0020;

// Skipped lets ReadId3v2 go on to the next frame; End stops the whole tag, keeping what was stored
// before.
enum class FrameResult { Stored, Skipped, End };

// The payload after the flag bytes: unsynchronised and inflated as the flags say.
FrameResult ReadFrame(const std::string& id, const uint8_t* p, const uint8_t* end, uint16_t flags, int version,
                      bool tagUnsynchronised, Id3Tags* tags) {
    bool compressed = false, unsynchronised = false;
    uint32_t inflatedLength = 0;
    auto take = [&](size_t n) {
        if (static_cast<size_t>(end - p) < n) return false;
        p += n;
        return true;
    };
    if (version == 4) {
        // An unknown flag could change how the payload is laid out, so the frame is passed over
        // rather than misread.
        if (flags & ~kV4Accepted) return FrameResult::Skipped;
        unsynchronised = (flags & kV4Unsynchronised) || tagUnsynchronised;
        compressed = flags & kV4Compressed;
        if ((flags & kV4Grouping) && !take(1)) return FrameResult::End;
        if (flags & kV4Encrypted) return FrameResult::Skipped;
        if (flags & kV4DataLength) {
            if (end - p < 4 || !Syncsafe32(p, &inflatedLength)) return FrameResult::End;
            p += 4;
        }
        // Inflating needs the output size up front, and in version 4 the data length is where it
        // comes from.
        if (compressed && !(flags & kV4DataLength)) return FrameResult::End;
    } else {
        if (flags & ~kV3Accepted) return FrameResult::Skipped;
        compressed = flags & kV3Compressed;
        if (compressed) {
            if (end - p < 4) return FrameResult::End;
            inflatedLength = BigEndian32(p);
            p += 4;
        }
        if (flags & kV3Encrypted) return FrameResult::Skipped;
        if ((flags & kV3Grouping) && !take(1)) return FrameResult::End;
    }
    // Tested before the payload is copied or inflated, so a kind of frame that is not read costs
    // neither.
    if (!IsReadFrame(id.c_str())) return FrameResult::Skipped;

    std::vector<uint8_t> payload;
    if (unsynchronised) {
        payload = Resynchronised(p, static_cast<size_t>(end - p));
    } else {
        payload.assign(p, end);
    }
    if (compressed) {
        // The claimed length is checked before the buffer is allocated from it.
        if (inflatedLength > kId3MaxFrameBytes) return FrameResult::End;
        std::vector<uint8_t> inflated(inflatedLength);
        uLongf produced = inflatedLength;
        const int status = uncompress(inflated.data(), &produced, payload.data(), static_cast<uLong>(payload.size()));
        // A stream that inflates to fewer bytes than claimed counts as malformed, just as a zlib
        // error does.
        if (status != Z_OK || produced != inflatedLength) return FrameResult::End;
        payload.swap(inflated);
    }
    std::string value;
    if (!FrameValue(id, payload.data(), payload.data() + payload.size(), &value)) return FrameResult::Skipped;
    StoreFrame(id, value, tags);
    return FrameResult::Stored;
}

}  // namespace

bool IsId3v1Block(const uint8_t* block, size_t length) {
    return block && length >= kId3v1Bytes && std::memcmp(block, "TAG", 3) == 0;
}

void ReadId3v1(const uint8_t* b, Id3Tags* tags) {
    // The block must hold 128 bytes; this is not checked here. A zero at 125 closes a 28-byte
    // comment (97 + 28 = 125) and makes byte 126 the track number. Otherwise the comment takes all
    // 30 bytes, up to the genre at 127.
    const bool hasTrack = b[kTrackMarker] == 0;
    tags->Set("songname", Trimmed(b + kSongOffset, kNameWidth));
    tags->Set("artist", Trimmed(b + kArtistOffset, kNameWidth));
    tags->Set("album", Trimmed(b + kAlbumOffset, kNameWidth));
    tags->Set("year", Trimmed(b + kYearOffset, kYearWidth));
    tags->Set("comment", Trimmed(b + kCommentOffset, hasTrack ? kShortCommentWidth : kNameWidth));
    if (hasTrack) tags->Set("track", std::to_string(b[kTrackByte]));
    tags->Set("genre", std::to_string(b[kGenreByte]));
}

Id3HeaderStatus ReadId3v2Header(const uint8_t* data, size_t length, Id3v2Header* header) {
    if (!data || length < kId3v2HeaderBytes || std::memcmp(data, "ID3", 3) != 0) return Id3HeaderStatus::NoTag;
    const uint8_t major = data[3];
    const uint8_t flags = data[5];
    // The mask leaves flag bits 0x80, 0x40 and 0x10 free to be set; any other bit makes the header
    // invalid.
    if (major < 2 || major > 4 || (flags & 0x2F)) return Id3HeaderStatus::NoTag;
    uint32_t size = 0;
    if (!Syncsafe32(data + 6, &size)) return Id3HeaderStatus::NoTag;
    header->majorVersion = major;
    header->flags = flags;
    // Filled in before the size checks, because Id3Collector uses the size of an Incomplete header
    // to know how much to gather.
    header->tagBytes = size + kId3v2HeaderBytes;
    if (header->tagBytes > kId3MaxTagBytes) return Id3HeaderStatus::TooLarge;
    if (header->tagBytes > length) return Id3HeaderStatus::Incomplete;
    return Id3HeaderStatus::Complete;
}

void ReadId3v2(const uint8_t* data, size_t length, Id3Tags* tags) {
    Id3v2Header header;
    if (ReadId3v2Header(data, length, &header) != Id3HeaderStatus::Complete) return;
    const int version = header.majorVersion;
    if (version != 3 && version != 4) return;
    const bool tagUnsynchronised = header.flags & kId3TagUnsynchronised;

    // Version 3 unsynchronises the whole tag, frame headers too; version 4 each frame.
    std::vector<uint8_t> body(data + kId3v2HeaderBytes, data + header.tagBytes);
    if (version == 3 && tagUnsynchronised) body = Resynchronised(body.data(), body.size());
    const uint8_t* p = body.data();
    const uint8_t* end = p + body.size();

    if (header.flags & kId3TagExtendedHeader) {
        if (end - p < 4) return;
        uint32_t size = 0;
        if (version == 4) {
            if (!Syncsafe32(p, &size) || size < 4) return;  // the size counts itself
        } else {
            // The version 3 size leaves out its own four bytes, so a stored 6 steps over 10.
            size = BigEndian32(p) + 4;
        }
        if (size > static_cast<size_t>(end - p)) return;
        p += size;
    }

    // A frame header takes 10 bytes; a zero where an id would begin marks the padding.
    while (end - p >= 10 && p[0] != 0) {
        const std::string id(reinterpret_cast<const char*>(p), 4);
        uint32_t size = 0;
        // The versions read the same bytes differently: 00 00 02 01 is 257 in version 4 and 513 in
        // version 3.
        if (version == 4) {
            if (!Syncsafe32(p + 4, &size)) return;
        } else {
            size = BigEndian32(p + 4);
        }
        const uint16_t flags = static_cast<uint16_t>(p[8] << 8 | p[9]);
        p += 10;
        if (size > static_cast<size_t>(end - p)) return;
        const uint8_t* frameEnd = p + size;
        // The version 3 body was already resynchronised as a whole. Doing it again per frame would
        // drop real zeros, so the tag's flag is passed on for version 4 alone.
        if (ReadFrame(id, p, frameEnd, flags, version, version == 4 && tagUnsynchronised, tags) == FrameResult::End)
            return;
        p = frameEnd;
    }
}
