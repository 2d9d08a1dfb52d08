// ID3 tags: version 1 blocks, version 2 headers and frames of 2.3 and 2.4, and the
// collector that gathers them from MP3 data arriving in blocks. Tags are built here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "sound/Id3Collector.h"
#include "sound/Id3Tag.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating zero; tests that need a terminator add it
// themselves.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The left operand is taken by value, so a chain of additions grows one temporary and leaves the
// named pieces unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lays out the fixed fields: title at 3, artist at 33, album at 63, year at 93, comment at 97 and
// genre at 127. Artist and album end in white space and control characters so that reading has
// something to trim. Bytes 125 and 126 are written after the comment because they overlap its last
// two bytes.
Bytes V1(const std::string& song, const std::string& comment, int byte125, int byte126, int genre) {
    Bytes b(kId3v1Bytes, 0);
    b[0] = 'T', b[1] = 'A', b[2] = 'G';
    std::copy(song.begin(), song.end(), b.begin() + 3);
    const std::string artist = "Artist\t ", album = "Album\r\n", year = "1999";
    std::copy(artist.begin(), artist.end(), b.begin() + 33);
    std::copy(album.begin(), album.end(), b.begin() + 63);
    std::copy(year.begin(), year.end(), b.begin() + 93);
    std::copy(comment.begin(), comment.end(), b.begin() + 97);
    b[125] = static_cast<uint8_t>(byte125);
    b[126] = static_cast<uint8_t>(byte126);
    b[127] = static_cast<uint8_t>(genre);
    return b;
}

// Stores seven bits in each byte with the top bit clear, so 200 becomes 0, 0, 1, 72. Only the low
// 28 bits of the value survive.
Bytes Syncsafe(uint32_t v) {
    return {static_cast<uint8_t>(v >> 21 & 0x7F), static_cast<uint8_t>(v >> 14 & 0x7F), static_cast<uint8_t>(v >> 7 & 0x7F),
            static_cast<uint8_t>(v & 0x7F)};
}
Bytes BigEndian(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Version 4 writes the frame size syncsafe and version 3 as a plain big-endian number; the two
// agree below 128. The size counts the payload without the ten header bytes.
Bytes Frame(int version, const std::string& id, const Bytes& payload, uint16_t flags = 0) {
    return Text(id) + (version == 4 ? Syncsafe(static_cast<uint32_t>(payload.size())) : BigEndian(static_cast<uint32_t>(payload.size()))) +
           Bytes{static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)} + payload;
}

// The size in the header leaves out the ten header bytes, so a tag takes up ten bytes more than it
// states.
Bytes Tag(int version, const Bytes& body, uint8_t flags = 0) {
    return Text("ID3") + Bytes{static_cast<uint8_t>(version), 0, flags} + Syncsafe(static_cast<uint32_t>(body.size())) + body;
}

// A leading zero byte marks the text as Latin-1.
Bytes Latin1(const std::string& s) { return Bytes{0} + Text(s); }

Bytes Compressed(const Bytes& plain) {
    // The buffer starts at the worst-case size, and compress then sets n to the bytes really
    // written. Without the resize the unused rest would become part of the frame's payload.
    uLongf n = compressBound(plain.size());
    Bytes out(n);
    EXPECT_EQ(compress(out.data(), &n, plain.data(), plain.size()), Z_OK);
    out.resize(n);
    return out;
}

// Inserts a 0x00 after every 0xFF, as a tag writer that unsynchronises does.
Bytes Unsynchronised(const Bytes& b) {
    Bytes out;
    for (uint8_t x : b) {
        out.push_back(x);
        if (x == 0xFF) out.push_back(0);
    }
    return out;
}

Id3Tags Read(const Bytes& tag) {
    Id3Tags tags;
    ReadId3v2(tag.data(), tag.size(), &tags);
    return tags;
}

// A missing name gets a visible marker, so that it cannot be confused with a value that is present
// but empty.
std::string Value(const Id3Tags& tags, const std::string& name) {
    const std::string* v = tags.Find(name);
    return v ? *v : "<absent>";
}

// The comment passed in is 29 bytes long, and its last letter lands on byte 125, which the row
// then overwrites. With a zero there the comment ends after 28 bytes and byte 126 is the track.
// With '!' there is no track, and both bytes belong to a full 30-byte comment.
TEST(Id3v1, FieldsAreTrimmedAndTheTrackNeedsAZeroBeforeIt) {
    struct Case { int byte125, byte126; std::string comment, track; } cases[] = {
        {0, 7, "twenty-eight bytes of commen", "7"},   // byte 125 zero: 28-byte comment and a track
        {'!', 7, "twenty-eight bytes of commen!\a", "<absent>"},
    };
    for (const Case& c : cases) {
        const Bytes block = V1("Song  ", "twenty-eight bytes of comment", c.byte125, c.byte126, 17);
        ASSERT_TRUE(IsId3v1Block(block.data(), block.size()));
        Id3Tags tags;
        ReadId3v1(block.data(), &tags);
        EXPECT_EQ(Value(tags, "songname"), "Song");
        EXPECT_EQ(Value(tags, "artist"), "Artist");
        EXPECT_EQ(Value(tags, "album"), "Album");
        EXPECT_EQ(Value(tags, "year"), "1999");
        EXPECT_EQ(Value(tags, "comment"), c.comment);
        EXPECT_EQ(Value(tags, "track"), c.track);
        EXPECT_EQ(Value(tags, "genre"), "17");
    }
    const Bytes block = V1("x", "", 0, 0, 0);
    // One byte short of a block is refused even though the mark is right.
    EXPECT_FALSE(IsId3v1Block(block.data(), 127));
    EXPECT_FALSE(IsId3v1Block(Text("TAB").data(), 3));
}

// A size of 0, 0, 1, 0 means 128 bytes, which with the header makes 138. The rows show that
// undefined flag bits, unknown versions and size bytes with the top bit set mean there is no tag
// at all, while an oversized claim is still recognised and its length reported. A body of exactly
// the cap is already too large because the header is added.
TEST(Id3v2Header, ValidityCompletenessAndTheSizeCap) {
    struct Case { const char* name; Bytes bytes; Id3HeaderStatus status; uint32_t tagBytes; } cases[] = {
        {"not a tag", Text("ID4") + Bytes{3, 0, 0, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"nine bytes", Text("ID3") + Bytes{3, 0, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"version 1", Text("ID3") + Bytes{1, 0, 0, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"version 5", Text("ID3") + Bytes{5, 0, 0, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"experimental", Text("ID3") + Bytes{3, 0, 0x20, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"low flag", Text("ID3") + Bytes{4, 0, 0x01, 0, 0, 0, 0}, Id3HeaderStatus::NoTag, 0},
        {"size not syncsafe", Text("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0x80}, Id3HeaderStatus::NoTag, 0},
        {"empty", Text("ID3") + Bytes{3, 0, 0xC0, 0, 0, 0, 0}, Id3HeaderStatus::Complete, 10},
        {"version 2", Text("ID3") + Bytes{2, 0, 0, 0, 0, 0, 0}, Id3HeaderStatus::Complete, 10},
        {"longer than the data", Text("ID3") + Bytes{4, 0, 0x10, 0, 0, 1, 0}, Id3HeaderStatus::Incomplete, 138},
        {"above the cap", Text("ID3") + Bytes{3, 0, 0} + Syncsafe(kId3MaxTagBytes), Id3HeaderStatus::TooLarge,
         kId3MaxTagBytes + 10},
        {"largest claim", Text("ID3") + Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, Id3HeaderStatus::TooLarge,
         (1u << 28) - 1 + 10},
    };
    for (const Case& c : cases) {
        Id3v2Header h;
        EXPECT_EQ(ReadId3v2Header(c.bytes.data(), c.bytes.size(), &h), c.status) << c.name;
        // The length is only compared where a tag was recognised; the table's 0 for the other rows
        // is a filler.
        if (c.status != Id3HeaderStatus::NoTag) {
            EXPECT_EQ(h.tagBytes, c.tagBytes) << c.name;
        }
    }
}

TEST(Id3v2Frames, TextUrlAndCommentFramesOfVersionThree) {
    // The two bytes after the encoding byte give the byte order: FF FE is little-endian and FE FF
    // big-endian. Encoding 2 carries no such mark and is read as big-endian.
    const Bytes utf16le = Bytes{1, 0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x3A, 0x26, 0, 0};         // "Aé☺"
    const Bytes utf16be = Bytes{1, 0xFE, 0xFF, 0, 'B', 0x4E, 0x2D, 0, 0};                  // "B中"
    const Bytes noMark = Bytes{2, 0, 'C', 0, 'd'};                                          // big-endian
    const Bytes comment1 = Bytes{0} + Text("eng") + Text("desc") + Bytes{0} + Text("first");
    // After the encoding and a three-letter language come a description and the text, each with
    // its own byte order mark and a two-byte terminator in UTF-16.
    const Bytes comment2 = Bytes{1} + Text("eng") + Bytes{0xFF, 0xFE, 'x', 0, 0, 0, 0xFF, 0xFE, 'v', 0, 0, 0};
    // In a WXXX frame the encoding byte covers only the description; the address after it is
    // Latin-1, so its E9 must come out as the UTF-8 bytes C3 A9. The APIC frame must be passed
    // over by its size without being stored, and the zero bytes before TIT3 are padding.
    const Bytes body = Frame(3, "TIT2", Latin1("Title\xE9")) + Frame(3, "TPE1", utf16le) + Frame(3, "TALB", utf16be) +
                       Frame(3, "TCON", noMark) + Frame(3, "COMM", comment1) + Frame(3, "APIC", Bytes(40, 0xFF)) +
                       Frame(3, "TXXX", Latin1("label") + Bytes{0} + Text("value")) + Frame(3, "COMM", comment2) +
                       Frame(3, "WXXX", Bytes{1, 0xFF, 0xFE, 'u', 0, 0, 0} + Text("http://x/\xE9")) +
                       Frame(3, "WOAR", Text("http://a/")) + Frame(3, "TYER", Latin1("2001")) +
                       Frame(3, "TRCK", Latin1("3/9")) + Bytes(16, 0) + Frame(3, "TIT3", Latin1("after padding"));
    const Id3Tags tags = Read(Tag(3, body));
    EXPECT_EQ(Value(tags, "songname"), "Title\xC3\xA9");
    // The title can be found under its readable name as well as under its frame id.
    EXPECT_EQ(Value(tags, "TIT2"), "Title\xC3\xA9");
    EXPECT_EQ(Value(tags, "artist"), "A\xC3\xA9\xE2\x98\xBA");
    EXPECT_EQ(Value(tags, "album"), "B\xE4\xB8\xAD");
    EXPECT_EQ(Value(tags, "genre"), "Cd");
    EXPECT_EQ(Value(tags, "TXXX"), "value");  // without its description
    EXPECT_EQ(Value(tags, "WXXX"), "http://x/\xC3\xA9");
    EXPECT_EQ(Value(tags, "WOAR"), "http://a/");
    EXPECT_EQ(Value(tags, "year"), "2001");
    EXPECT_EQ(Value(tags, "track"), "3/9");
    EXPECT_EQ(Value(tags, "comment"), "v");  // the last comment frame
    EXPECT_EQ(Value(tags, "COMM"), "<absent>");
    // Every comment frame is kept here in order, although the name "comment" gives only the last.
    EXPECT_EQ(tags.comments, (std::vector<std::string>{"first", "v"}));
    EXPECT_EQ(Value(tags, "APIC"), "<absent>");
    EXPECT_EQ(Value(tags, "TIT3"), "<absent>");  // padding ends the frames
}

TEST(Id3v2Frames, FlagsOfEachVersion) {
    const Bytes title = Latin1("Packed title");
    // A compressed frame starts with the length of the inflated data, written as a plain
    // big-endian number in version 3 and syncsafe in version 4.
    const Bytes packed = BigEndian(static_cast<uint32_t>(title.size())) + Compressed(title);
    const Bytes packed4 = Syncsafe(static_cast<uint32_t>(title.size())) + Compressed(title);
    // The second expected value is the artist of a later frame, so it tells a skipped frame from
    // the end of reading: encryption, an unknown flag or an unknown encoding costs only that
    // frame, while a failed inflation or a size beyond the tag ends the frames. The extended
    // header's size leaves out its own four bytes in version 3 but includes them in version 4.
    // Literals such as "\xC3\xBF" "b" are split because the hex escape would otherwise take in the
    // b.
    struct Case { const char* name; Bytes tag; std::string songname, other; } cases[] = {
        {"v3 compressed", Tag(3, Frame(3, "TIT2", packed, 0x0080) + Frame(3, "TPE1", Latin1("a"))), "Packed title", "a"},
        {"v3 compressed to a wrong length ends the frames",
         Tag(3, Frame(3, "TIT2", BigEndian(99) + Compressed(title), 0x0080) + Frame(3, "TPE1", Latin1("a"))), "<absent>",
         "<absent>"},
        {"v3 inflated length above the cap", Tag(3, Frame(3, "TIT2", BigEndian(kId3MaxFrameBytes + 1) + Compressed(title), 0x0080)),
         "<absent>", "<absent>"},
        {"v3 grouping byte", Tag(3, Frame(3, "TIT2", Bytes{7} + title, 0x0020) + Frame(3, "TPE1", Latin1("a"))), "Packed title", "a"},
        {"v3 encrypted is skipped", Tag(3, Frame(3, "TIT2", Bytes{1} + title, 0x0040) + Frame(3, "TPE1", Latin1("a"))),
         "<absent>", "a"},
        {"v3 unknown flag skips only that frame", Tag(3, Frame(3, "TIT2", title, 0x0001) + Frame(3, "TPE1", Latin1("a"))),
         "<absent>", "a"},
        {"v3 tag unsynchronisation", Tag(3, Unsynchronised(Frame(3, "TPE1", Bytes{0, 0xFF, 'b'}) + Frame(3, "TIT2", title)), 0x80),
         "Packed title", "\xC3\xBF" "b"},
        {"v3 extended header", Tag(3, BigEndian(6) + Bytes(6, 0) + Frame(3, "TIT2", title), 0x40), "Packed title", "<absent>"},
        {"v4 compressed with its data length", Tag(4, Frame(4, "TIT2", packed4, 0x0009) + Frame(4, "TPE1", Latin1("a"))),
         "Packed title", "a"},
        {"v4 compressed without a data length ends the frames", Tag(4, Frame(4, "TIT2", Compressed(title), 0x0008)), "<absent>",
         "<absent>"},
        {"v4 unknown flag skips only that frame", Tag(4, Frame(4, "TIT2", title, 0x8000) + Frame(4, "TPE1", Latin1("a"))),
         "<absent>", "a"},
        {"v4 frame unsynchronisation", Tag(4, Frame(4, "TPE1", Unsynchronised(Bytes{0, 0xFF, 'b'}), 0x0002) + Frame(4, "TIT2", title)),
         "Packed title", "\xC3\xBF" "b"},
        {"v4 tag unsynchronisation applies to frames", Tag(4, Frame(4, "TPE1", Unsynchronised(Bytes{0, 0xFF, 'b'})), 0x80),
         "<absent>", "\xC3\xBF" "b"},
        {"v4 grouping and encryption", Tag(4, Frame(4, "TIT2", Bytes{3} + title, 0x0040) + Frame(4, "TPE1", Bytes{1} + Latin1("a"), 0x0004)),
         "Packed title", "<absent>"},
        {"v4 UTF-8", Tag(4, Frame(4, "TIT2", Bytes{3} + Text("\xE2\x82\xAC") + Bytes{0, 'z'})), "\xE2\x82\xAC", "<absent>"},
        {"v4 extended header", Tag(4, Syncsafe(6) + Bytes{1, 0} + Frame(4, "TIT2", title), 0x40), "Packed title", "<absent>"},
        {"unknown encoding skips the frame", Tag(4, Frame(4, "TIT2", Bytes{4, 'q'}) + Frame(4, "TPE1", Latin1("a"))), "<absent>", "a"},
        {"frame longer than the tag ends the frames",
         Tag(3, Frame(3, "TPE1", Latin1("a")) + Text("TIT2") + BigEndian(1000) + Bytes{0, 0} + title), "<absent>", "a"},
        {"version 2 has no frames", Tag(2, Text("TT2") + Bytes{0, 0, 3, 0, 'a', 'b'}), "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        const Id3Tags tags = Read(c.tag);
        EXPECT_EQ(Value(tags, "songname"), c.songname) << c.name;
        EXPECT_EQ(Value(tags, "artist"), c.other) << c.name;
    }
}

TEST(Id3Collector, GathersATagSplitAcrossBlocksAndTellsOnceWhenComplete) {
    // The frame takes 16 bytes, the padding 50 and the header 10, so the tag is 76 bytes long and
    // ends inside the third delivery below, which covers bytes 52 to 151.
    const Bytes tag = Tag(4, Frame(4, "TIT2", Latin1("Split")) + Bytes(50, 0));
    const Bytes audio(300, 0x55);
    const Bytes v1 = V1("One", "", 0, 2, 8);
    const Bytes file = tag + audio + v1;
    Id3Collector c;
    EXPECT_FALSE(c.Deliver(file.data(), 12, kId3PhaseFirst));  // the header and two bytes
    EXPECT_FALSE(c.Deliver(file.data() + 12, 40, kId3PhaseMiddle));
    EXPECT_TRUE(c.Deliver(file.data() + 52, 100, kId3PhaseMiddle));  // completes the tag
    EXPECT_TRUE(c.HasCompleteV2());
    // The collected bytes must stop exactly at the end of the tag, although the delivery that
    // completed it went on into the audio.
    EXPECT_EQ(c.V2(), tag);
    EXPECT_FALSE(c.Deliver(file.data() + 152, 100, kId3PhaseMiddle));  // told already
    // The last delivery is longer than 128 bytes, so the version 1 block has to be taken from its
    // end.
    EXPECT_TRUE(c.Deliver(file.data() + 252, file.size() - 252, kId3PhaseLast));
    EXPECT_TRUE(c.HasV1());
    const Id3Tags tags = c.Tags();
    EXPECT_EQ(Value(tags, "songname"), "Split");  // version 2 replaces version 1
    // The version 2 tag has no track, so the one from version 1 stays in the merged result.
    EXPECT_EQ(Value(tags, "track"), "2");
    EXPECT_TRUE(c.Deliver(nullptr, 0, kId3PhaseLast));  // asked again: the version 1 block is there
    // Clear must drop the version 1 block too, or the repeated question below would still be
    // answered with yes.
    c.Clear();
    EXPECT_FALSE(c.HasV1());
    EXPECT_FALSE(c.Deliver(nullptr, 0, kId3PhaseLast));
}

TEST(Id3Collector, RefusesATagAboveTheCapAndKeepsTheVersionOneBlock) {
    // The header claims as many bytes as the cap allows for a whole tag, but only 200 follow. The
    // collector has to decide from the claim alone.
    Bytes file = Text("ID3") + Bytes{3, 0, 0} + Syncsafe(kId3MaxTagBytes) + Bytes(200, 0x11);
    Id3Collector c;
    EXPECT_FALSE(c.Deliver(file.data(), file.size(), kId3PhaseFirst));
    EXPECT_FALSE(c.HasCompleteV2());
    EXPECT_LT(c.V2().capacity(), size_t{1} << 16);  // nothing reserved for the claim
    // Twenty bytes come before the block, so it is found by its distance from the end of the data.
    const Bytes last = Bytes(20, 0) + V1("Kept", "", 0, 1, 2);
    EXPECT_TRUE(c.Deliver(last.data(), last.size(), kId3PhaseLast));
    EXPECT_EQ(Value(c.Tags(), "songname"), "Kept");
    // A version 2.2 tag is not collected.
    const Bytes old = Tag(2, Bytes(20, 0));
    // A second collector is used so that nothing kept from the first tag can affect the answer.
    Id3Collector d;
    EXPECT_FALSE(d.Deliver(old.data(), old.size(), kId3PhaseFirst));
    EXPECT_FALSE(d.HasCompleteV2());
}

}  // namespace
