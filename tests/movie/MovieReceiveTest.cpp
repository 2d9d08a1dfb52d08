/*
 * Feeds movie files, built in memory by MovieWriter, to Movie::ReceiveData in blocks of many sizes
 * and checks the status, counters and buffer that result. The fakes take the place of the player,
 * shell, security and script domain services: they answer from plain fields and count or record
 * the calls they get. A test sets those fields and the movie's origin, loader and level first,
 * then feeds the bytes, because the movie acts on them while data arrives. Further tests cover raw
 * content, decoding of loaded text and recognising a movie from its first bytes.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/LoaderObject.h"
#include "movie/ScriptLoader.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/MovieLoadSecurity.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/ScriptDomainSetup.h"
#include "movie/StandalonePlayerHooks.h"
#include "movie/TagTable.h"

namespace {

// Passes on the bytes before upTo, or the whole file by default. The last block is cut to what
// remains, and an empty input makes no call at all. blockSize must not be 0, since the loop
// advances by it.
void Feed(Movie& movie, const std::vector<uint8_t>& file, size_t blockSize, size_t upTo = SIZE_MAX) {
    size_t end = std::min(upTo, file.size());
    for (size_t at = 0; at < end; at += blockSize) {
        size_t n = std::min(blockSize, end - at);
        movie.ReceiveData(file.data() + at, int32_t(n));
    }
}

// A movie of `frames` frames, each with one small tag before its show frame.
MovieWriter FramesMovie(int frames, int version = 9) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(1, 2, 3);
    for (int i = 0; i < frames; i++) {
        // Body lengths run through 0 to 69, so a long enough movie also has tags of 63 bytes and
        // more, which need the long form of the tag length.
        std::vector<uint8_t> body(size_t(i % 70), uint8_t(i));
        w.Tag(77, body);
        w.ShowFrame();
    }
    w.End();
    return w;
}

// Writes the eight header bytes alone, with the length little-endian: 100 becomes 64 00 00 00 in
// hex.
std::vector<uint8_t> Header(const char* magic, int version, uint32_t length) {
    return {uint8_t(magic[0]), uint8_t(magic[1]), uint8_t(magic[2]), uint8_t(version),
            uint8_t(length),   uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

// Level zero is decided by address, so a test constructs the movie first and then points levelZero
// at it, before any data is fed. Left null, no movie counts as level zero.
struct FakePlayer : MoviePlayerHooks {
    const Movie* levelZero = nullptr;
    std::vector<int32_t> depths;
    SecurityContext* first = nullptr;
    int aborts = 0, cancels = 0, contextsSet = 0, clipEvents = 0;
    bool IsLevelZeroMovie(const Movie& m) const override { return &m == levelZero; }
    int32_t LoadedMovieCount() const override { return int32_t(depths.size()); }
    int32_t LoadedMovieDepth(int32_t i) const override { return depths[size_t(i)]; }
    SecurityContext* GetFirstContext() const override { return first; }
    void SetFirstContext(SecurityContext* c) override { first = c; }
    void SetMovieContext(Movie&, SecurityContext*) override { contextsSet++; }
    void CancelLoadRequest(Movie&) override { cancels++; }
    void SetAbortFlag() override { aborts++; }
    void SendClipEvent(Movie&, uint32_t bits) override {
        EXPECT_EQ(bits, 0x100u);
        clipEvents++;
    }
};

struct FakeShell : StandalonePlayerHooks {
    // A list rather than the last value, so that a repeated call shows up.
    std::vector<std::pair<int32_t, int32_t>> stageSizes;
    std::string startup;
    void SetStageSize(int32_t w, int32_t h) override { stageSizes.push_back({w, h}); }
    std::string GetStartupVariables() override { return startup; }
};

// Contexts are plain addresses here; the fake hands out two of them.
SecurityContext* const kContextA = reinterpret_cast<SecurityContext*>(0x1000);
// Used in comparisons alone and never dereferenced, like the other one.
SecurityContext* const kRequester = reinterpret_cast<SecurityContext*>(0x2000);

// With the default fields nothing is refused: the trust flags and the mixed content rule are off,
// and both sandbox types are equal.
struct FakeSecurity : MovieLoadSecurity {
    int made = 0, lastNetworkChoice = 0, queryCalls = 0, startupCalls = 0, reencodes = 0;
    bool lastSecondEngine = false, trust = false, refuseMixed = false, codePage = false, noted = false;
    int sandboxOfContext = 0, sandboxOfRequester = 0;
    void* givenDisplayObject = nullptr;
    // The same value as in FakeLoader, so a movie and its loader share a domain unless a test
    // changes one of them.
    const void* domain = reinterpret_cast<const void*>(0x10);
    // Each call returns the same context, so a second request shows in the counter alone.
    SecurityContext* FindOrCreateWithVersion(const std::string&, int32_t, bool secondEngine, int network) override {
        made++;
        lastSecondEngine = secondEngine;
        lastNetworkChoice = network;
        return kContextA;
    }
    const void* GetDomain(SecurityContext*) override { return domain; }
    int GetSandboxType(SecurityContext* c) override { return c == kRequester ? sandboxOfRequester : sandboxOfContext; }
    void SetLoaderDisplayObject(SecurityContext*, void* o) override { givenDisplayObject = o; }
    bool GetTrustFlags() override { return trust; }
    bool RefusesMixedContent() override { return refuseMixed; }
    bool ReadsLoadedTextInCodePage() override { return codePage; }
    void NoteLoadedTextInCodePage() override { noted = true; }
    void ReencodeMovieUrl(Movie&, bool) override { reencodes++; }
    void SetQueryStringVariables(Movie&, const std::string&, int32_t) override { queryCalls++; }
    void SetStartupVariables(Movie&, const std::string&, bool) override { startupCalls++; }
    // Appends one piece to out and returns how many input characters it used: 3 for an escape,
    // otherwise 1. The caller has to advance by that and must pass at least one character. A
    // percent sign with fewer than two characters after it is copied as it stands.
    size_t UrlDecodeToUtf8(const char* text, size_t length, std::string* out, int) override {
        // %41 decodes to 'A'; one piece per call.
        if (length >= 3 && text[0] == '%') {
            // The result is a raw byte, so %E9 gives 0xE9, which is not UTF-8 by itself.
            out->push_back(char(std::stoi(std::string(text + 1, 2), nullptr, 16)));
            return 3;
        }
        out->push_back(text[0]);
        return 1;
    }
};

struct FakeLoader : LoaderObject {
    std::vector<int> errors;
    int dropped = 0, closed = 0;
    int32_t expected = -1;
    std::vector<uint8_t> received;
    const void* domain = reinterpret_cast<const void*>(0x10);
    const void* GetDomain() override { return domain; }
    void DropQueuedActions() override { dropped++; }
    void SendError(int code, const char*, const char*) override { errors.push_back(code); }
    void SetExpectedLength(int32_t n) override { expected = n; }
    void NotifyStreamClosed() override { closed++; }
    // Appends, so the received bytes can be compared with the input whatever the block size was.
    void ReceiveBlock(const uint8_t* b, int32_t n) override { received.insert(received.end(), b, b + n); }
};

struct FakeDomains : ScriptDomainSetup {
    int setups = 0;
    void SetUpScriptDomain(Movie&, SecurityContext*) override { setups++; }
};

// Writes through pointers to variables of the test, which can thus read the values after handing
// the object to the movie. Those variables are declared before the movie and so outlive it.
struct FakeScriptLoader : ScriptLoader {
    int32_t* bytesLoaded;
    int32_t* bytesTotal;
    FakeScriptLoader(int32_t* loaded, int32_t* total) : bytesLoaded(loaded), bytesTotal(total) {}
    void SetBytesLoaded(int32_t n) override { *bytesLoaded = n; }
    void SetBytesTotal(int32_t n) override { *bytesTotal = n; }
};

// Each test gets a fresh fixture, so the counters start at 0. Tests that loop over cases make
// their own fakes instead, since counts would otherwise add up from case to case.
class MovieWithServices : public ::testing::Test {
protected:
    FakePlayer player;
    FakeShell shell;
    FakeSecurity security;
    FakeDomains domains;
    // Hands out the addresses of the members, which outlive any movie made inside a test body.
    MovieServices Services() { return MovieServices{&player, &shell, &security, &domains}; }
};

}  // namespace

// A good header with nothing behind it is not an error, hence status 0. A length of 7 is refused
// because it is less than the header itself. Of the two lengths that give -2, the last is
// 536870913, one byte above the cap.
TEST(MovieReceive, BadHeadersGiveTheirStatus) {
    struct Case {
        std::vector<uint8_t> header;
        int16_t status;
    } cases[] = {
        {Header("XVQ", 9, 100), 0},
        {Header("CVQ", 9, 100), 0},
        {Header("xvq", 9, 100), -1},  // the receiver compares exactly
        {Header("Xvq", 9, 100), -1},
        {Header("ABC", 9, 100), -1},
        {Header("XVQ", 0, 100), -1},
        {Header("XVQ", 9, 7), -1},
        {Header("XVQ", 9, 0), -1},
        {Header("XVQ", 9, 0xffffffffu), -1},  // negative as a signed length
        {Header("XVQ", 9, 0x7ffffff0u), -2},  // above the 512 MiB cap: refused before allocating
        {Header("CVQ", 9, (512u << 20) + 1), -2},
    };
    for (const Case& c : cases) {
        Movie movie;
        movie.ReceiveData(c.header.data(), int32_t(c.header.size()));
        EXPECT_EQ(movie.GetStatus(), c.status) << c.header[0] << c.header[1] << c.header[2] << " "
                                               << int(c.header[3]);
        // A refused header must leave no buffer behind.
        if (c.status != 0) {
            EXPECT_EQ(movie.GetData(), nullptr);
        }
    }
}

// The cap is inclusive: a file of exactly that length loads in full, while a cap one byte lower
// refuses it.
TEST(MovieReceive, TheCapIsASettingOfTheReceiver) {
    std::vector<uint8_t> file = FramesMovie(3).Finish();
    Movie tight;
    tight.SetMaxTotalLength(uint32_t(file.size()) - 1);
    Feed(tight, file, 5);
    EXPECT_EQ(tight.GetStatus(), Movie::kStatusNoMemory);
    Movie exact;
    exact.SetMaxTotalLength(uint32_t(file.size()));
    Feed(exact, file, 5);
    EXPECT_EQ(exact.GetStatus(), Movie::kStatusOk);
    EXPECT_EQ(exact.GetFramesLoaded(), Movie::kFramesComplete);
}

// A failure is final. The good file fed afterwards would load in a new movie, but here it must not
// restart the receiver or count a single byte.
TEST(MovieReceive, BlocksAfterAFailureAreIgnored) {
    Movie movie;
    std::vector<uint8_t> bad = Header("QQQ", 9, 30);
    movie.ReceiveData(bad.data(), 8);
    std::vector<uint8_t> good = FramesMovie(1).Finish();
    Feed(movie, good, 4);
    EXPECT_EQ(movie.GetStatus(), -1);
    EXPECT_EQ(movie.GetLoaded(), 0);
}

// Until the eighth byte the total length is negative, meaning not known yet, and there is no
// buffer. The header bytes themselves count as loaded, hence 8.
TEST(MovieReceive, HeaderOneBytePerBlockIsCheckedAtTheEighthByte) {
    std::vector<uint8_t> file = FramesMovie(2).Finish();
    Movie movie;
    for (int i = 0; i < 7; i++) {
        movie.ReceiveData(&file[size_t(i)], 1);
        EXPECT_LT(movie.GetTotalLength(), 0);
        EXPECT_EQ(movie.GetData(), nullptr);
    }
    movie.ReceiveData(&file[7], 1);
    EXPECT_EQ(movie.GetTotalLength(), int32_t(file.size()));
    EXPECT_EQ(movie.GetLoaded(), 8);
    EXPECT_EQ(movie.GetFileVersion(), 9);
}

TEST(MovieReceive, CompressedBufferReadsAsPlainFile) {
    MovieWriter w = FramesMovie(40);
    std::vector<uint8_t> plain = w.FinishPlain();
    w.SetCompressed(true);
    std::vector<uint8_t> packed = w.Finish();
    ASSERT_EQ(packed[0], 'C');
    Movie movie;
    Feed(movie, packed, 8);  // the header alone
    movie.ReceiveData(packed.data() + 8, 20);
    ASSERT_GT(movie.GetLoaded(), 8);
    // The file begins with CVQ, but the buffer holds the magic of a plain file, so later readers
    // need one format. IsCompressed still tells how the file came.
    EXPECT_EQ(std::memcmp(movie.GetData(), "XVQ", 3), 0);
    EXPECT_TRUE(movie.IsCompressed());
    Feed(movie, std::vector<uint8_t>(packed.begin() + 28, packed.end()), 1000);
    // The loaded count is in inflated bytes, not in bytes received.
    ASSERT_EQ(movie.GetLoaded(), int32_t(plain.size()));
    EXPECT_EQ(std::memcmp(movie.GetData(), plain.data(), plain.size()), 0);
}

TEST(MovieReceive, CorruptCompressedBodyFailsAndKeepsWhatCameBefore) {
    MovieWriter w = FramesMovie(200);
    w.SetCompressed(true);
    std::vector<uint8_t> packed = w.Finish();
    size_t cut = packed.size() / 2;
    // Overwriting the second half with 0xff breaks the compressed stream while the header and the
    // first half stay intact.
    for (size_t i = cut; i < packed.size(); i++) packed[i] = 0xff;
    Movie movie;
    Feed(movie, packed, cut);
    int32_t before = movie.GetLoaded();
    EXPECT_GT(before, 8);
    Feed(movie, std::vector<uint8_t>(packed.begin() + long(cut), packed.end()), 64);
    EXPECT_EQ(movie.GetStatus(), Movie::kStatusInflateFailed);
    EXPECT_GE(movie.GetLoaded(), before);
    // What was inflated ahead of the damage still counts as loaded, so the number ends between the
    // header size and the total.
    EXPECT_LT(movie.GetLoaded(), movie.GetTotalLength());
}

TEST(MovieReceive, CountersDoNotDependOnBlockSizeOrCompression) {
    MovieWriter w = FramesMovie(150);
    std::vector<uint8_t> plain = w.FinishPlain();
    w.SetCompressed(true);
    std::vector<uint8_t> packed = w.Finish();
    size_t cut = plain.size() * 2 / 3;  // a truncated stream too
    // The largest size exceeds the file, which then arrives in one call; at 1 each field is split
    // at every byte.
    for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(65536)}) {
        Movie full, partial;
        Feed(full, plain, block);
        Feed(partial, plain, block, cut);
        Movie fullPacked;
        Feed(fullPacked, packed, block);
        for (Movie* m : {&full, &fullPacked}) {
            EXPECT_EQ(m->GetStatus(), 0);
            EXPECT_EQ(m->GetLoaded(), int32_t(plain.size()));
            // A complete file reports the special value, not 150; the number of frames comes from
            // the header through GetFrameCount.
            EXPECT_EQ(m->GetFramesLoaded(), Movie::kFramesComplete);
            EXPECT_EQ(m->GetFrameCount(), 150);
            // The argument orders differ: the writer takes both x values and then both y values,
            // FromPoints takes two corner points.
            EXPECT_EQ(m->GetFrameRect(), Rect::FromPoints(0, 0, 11000, 8000));
            EXPECT_EQ(std::memcmp(m->GetData(), plain.data(), plain.size()), 0);
        }
        // Gets the truncated data in a single block and so serves as the yardstick for the same
        // cut in small blocks.
        Movie reference;
        Feed(reference, plain, plain.size(), cut);
        EXPECT_EQ(partial.GetFramesLoaded(), reference.GetFramesLoaded()) << block;
        EXPECT_EQ(partial.GetLoaded(), int32_t(cut));
    }
}

TEST(MovieReceive, TruncatedFileCountsOnlyItsCompleteFrames) {
    MovieWriter w(9);
    w.SetFrameRect(0, 100, 0, 100);
    std::vector<int32_t> frameEnds;  // offset just past each show frame
    for (int i = 0; i < 12; i++) {
        w.Tag(77, std::vector<uint8_t>(size_t(i * 9), 0x11));
        w.ShowFrame();
        frameEnds.push_back(w.CurrentOffset());
    }
    w.End();
    std::vector<uint8_t> file = w.Finish();
    // The cut stays below the file size, since the last byte would turn the count into
    // kFramesComplete. Steps of 13 make it fall at varied places inside tags.
    for (size_t cut = 40; cut < file.size(); cut += 13) {
        Movie movie;
        Feed(movie, file, 17, cut);
        int expected = 0;
        // An end offset equal to the cut counts, because the last byte of that show frame has then
        // arrived.
        for (int32_t e : frameEnds)
            if (e <= int32_t(cut)) expected++;
        EXPECT_EQ(movie.GetFramesLoaded(), expected) << cut;
    }
}

// The header claims one frame although the file has three. While loading, the count follows the
// show frames found and passes the claimed number; the last byte switches it to complete, and the
// claimed 1 stays as it was.
TEST(MovieReceive, FramesLoadedBecomesCompleteWithTheLastByteWhateverTheFrameCount) {
    MovieWriter w = FramesMovie(3);
    w.SetFrameCount(1);
    std::vector<uint8_t> file = w.Finish();
    Movie movie;
    Feed(movie, file, 1, file.size() - 1);
    EXPECT_EQ(movie.GetFramesLoaded(), 3);
    movie.ReceiveData(&file.back(), 1);
    EXPECT_EQ(movie.GetFramesLoaded(), Movie::kFramesComplete);
    EXPECT_EQ(movie.GetFrameCount(), 1);
}

// Code that reads a little past the end must meet zeros, so the surplus 0xee bytes must not spill
// into that space. The compressed round checks the same behind inflated data.
TEST(MovieReceive, BufferHasZeroBytesBehindTheFile) {
    for (bool packed : {false, true}) {
        MovieWriter w = FramesMovie(5);
        w.SetCompressed(packed);
        std::vector<uint8_t> file = w.Finish();
        std::vector<uint8_t> junk(file);
        junk.insert(junk.end(), 64, 0xee);  // more than the file holds
        Movie movie;
        Feed(movie, junk, 11);
        const uint8_t* d = movie.GetData();
        int32_t total = movie.GetTotalLength();
        for (int32_t i = 0; i < 4; i++) EXPECT_EQ(d[total + i], 0) << packed << " " << i;
    }
}

// Surplus bytes are no error: the status stays 0 and the count stops at the length given in the
// header.
TEST(MovieReceive, BytesBeyondTheTotalLengthAreDropped) {
    std::vector<uint8_t> file = FramesMovie(2).Finish();
    std::vector<uint8_t> longer = file;
    longer.insert(longer.end(), 100, 0xee);
    Movie movie;
    Feed(movie, longer, 9);
    EXPECT_EQ(movie.GetLoaded(), int32_t(file.size()));
    EXPECT_EQ(movie.GetStatus(), 0);
}

// An all-zero rectangle and no frames keep the file below 21 bytes. Both header flags must still
// be set, since no further bytes will come to wait for.
TEST(MovieReceive, MovieShorterThanTwentyOneBytesLoads) {
    MovieWriter w(6);
    w.SetFrameRect(0, 0, 0, 0).SetFrameRate(12).SetFrameCount(1);
    w.End();
    std::vector<uint8_t> file = w.Finish();
    ASSERT_LT(file.size(), 21u);
    for (bool packed : {false, true}) {
        w.SetCompressed(packed);
        std::vector<uint8_t> bytes = w.Finish();
        for (size_t block : {size_t(1), bytes.size()}) {
            Movie movie;
            Feed(movie, bytes, block);
            EXPECT_TRUE(movie.IsMovieHeaderParsed());
            EXPECT_TRUE(movie.IsFileHeaderChecked());
            EXPECT_EQ(movie.GetLoaded(), int32_t(file.size()));
            EXPECT_EQ(movie.GetFramesLoaded(), Movie::kFramesComplete);
            EXPECT_EQ(movie.GetFrameCount(), 1);
            EXPECT_DOUBLE_EQ(movie.GetFrameRate(), 12.0);
        }
    }
}

TEST(MovieReceive, LargeFrameRectIsParsedOnlyWhenAllItsBytesArrived) {
    // 31-bit coordinates make a 17-byte rectangle: the header needs 29 bytes.
    MovieWriter w(9);
    // 1 << 29 takes 31 bits with its sign. The rectangle is then 5 + 4 x 31 = 129 bits, or 17
    // bytes; 8 bytes of file header before it and 4 for rate and frame count after it make 29.
    w.SetFrameRect(-(1 << 29), (1 << 29), -5, 5).SetFrameRate(30);
    for (int i = 0; i < 5; i++) w.ShowFrame();
    w.End();
    std::vector<uint8_t> file = w.Finish();
    Movie movie;
    Feed(movie, file, 1);
    EXPECT_EQ(movie.GetFrameRect(), Rect::FromPoints(-(1 << 29), -5, (1 << 29), 5));
    EXPECT_EQ(movie.GetFrameCount(), 5);
    EXPECT_DOUBLE_EQ(movie.GetFrameRate(), 30.0);
}

TEST(MovieReceive, FrameRateAndInterval) {
    struct Case {
        uint16_t raw;
        // The raw rate is 8.8 fixed point: 0x0180 is 384 / 256 = 1.5 frames a second. The interval
        // is 1000 divided by the rate, except that a rate of 0 gives 1.0 instead of a division by
        // zero.
        double rate, interval;
    } cases[] = {{0, 0, 1.0}, {24 << 8, 24, 1000.0 / 24}, {0x0180, 1.5, 1000.0 / 1.5}, {1, 1.0 / 256, 256000.0}};
    for (const Case& c : cases) {
        MovieWriter w;
        w.SetFrameRateRaw(c.raw).ShowFrame().End();
        std::vector<uint8_t> file = w.Finish();
        Movie movie;
        Feed(movie, file, 3);
        EXPECT_DOUBLE_EQ(movie.GetFrameRate(), c.rate);
        EXPECT_DOUBLE_EQ(movie.GetFrameInterval(), c.interval);
    }
}

TEST(MovieReceive, UnfinishedFileAttributesTagMakesTheReceiverWait) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000);
    std::vector<uint8_t> attributes = {0x08, 0, 0, 0};
    attributes.resize(40, 0);
    w.Tag(kTagCodeFileAttributes, attributes, true);
    for (int i = 0; i < 4; i++) w.ShowFrame();
    w.Raw(std::vector<uint8_t>(100, 0));  // padding tags (code 0) keep the file incomplete
    std::vector<uint8_t> file = w.Finish();
    Movie movie;
    // Stops inside the 40-byte body of the attributes tag. Enough bytes are in by number, yet the
    // header check must wait, and no frame is counted before it.
    Feed(movie, file, 1, size_t(w.FirstTagOffset() + 20));
    EXPECT_GE(movie.GetLoaded(), 35);
    EXPECT_FALSE(movie.IsFileHeaderChecked());
    EXPECT_EQ(movie.GetFramesLoaded(), 0);
    // Goes on from the same offset but leaves out the last 50 bytes. The file stays incomplete, so
    // the count is the real 4 and not the special value.
    Feed(movie, std::vector<uint8_t>(file.begin() + w.FirstTagOffset() + 20, file.end() - 50), 1);
    EXPECT_TRUE(movie.IsFileHeaderChecked());
    EXPECT_EQ(movie.GetAttributes(), 0x08u);
    EXPECT_EQ(movie.GetFramesLoaded(), 4);
}

TEST(MovieReceive, BadTagWhileScanningSetsTheAbortFlag) {
    FakePlayer player;
    MovieWriter w(9);
    w.ShowFrame();
    // The low six bits of 0x7f are all set, which announces a 32-bit length; the four bytes after
    // it read 0x80000000.
    w.Raw(Bytes({0x7f, 0x00, 0x00, 0x00, 0x00, 0x80}));  // negative long length
    w.Raw(std::vector<uint8_t>(40, 0));
    std::vector<uint8_t> file = w.Finish();
    // The other three services are null, and the movie has to manage without them.
    Movie movie(MovieServices{&player, nullptr, nullptr, nullptr});
    // The last byte is held back so that the frame count shows where the scan stopped: at the one
    // frame before the bad tag.
    Feed(movie, file, 4, file.size() - 1);
    EXPECT_GT(player.aborts, 0);
    EXPECT_EQ(movie.GetFramesLoaded(), 1);
    EXPECT_EQ(player.clipEvents, 1);
}

TEST_F(MovieWithServices, LevelZeroMovieSizesTheStageOnce) {
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000);
    for (int i = 0; i < 30; i++) w.ShowFrame();
    w.End();
    std::vector<uint8_t> file = w.Finish();
    Movie movie(Services());
    player.levelZero = &movie;
    Feed(movie, file, 3);
    ASSERT_EQ(shell.stageSizes.size(), 1u);
    // The frame rectangle is in twips, 20 to the pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
    EXPECT_EQ(shell.stageSizes[0], (std::pair<int32_t, int32_t>(550, 400)));
    EXPECT_EQ(shell.levelZeroVersion8Flag, 1);
}

// The file is version 8, like the one in the test before, so being level zero is what makes the
// difference.
TEST_F(MovieWithServices, OtherMoviesLeaveTheStageAndTheVersionFlagAlone) {
    std::vector<uint8_t> file = FramesMovie(3, 8).Finish();
    Movie movie(Services());
    Feed(movie, file, 3);
    EXPECT_TRUE(shell.stageSizes.empty());
    EXPECT_EQ(shell.levelZeroVersion8Flag, 0);
}

// The network choice is 2 when the file is local and attribute bit 0 is set, and 1 otherwise. The
// second-engine argument follows attribute bit 3: the last case passes true although this movie is
// neither level zero nor under a loader.
TEST_F(MovieWithServices, SecurityContextIsMadeOnceWithTheNetworkChoice) {
    struct Case {
        bool local;
        uint32_t attributes;
        int network;
        bool secondEngine;
    } cases[] = {{false, 0, 1, false}, {true, 0, 1, false}, {true, 1, 2, false}, {false, 1, 1, false},
                 {true, 9, 2, true}};
    for (const Case& c : cases) {
        FakeSecurity sec;
        FakePlayer pl;
        Movie movie(MovieServices{&pl, &shell, &sec, &domains});
        MovieLoadOrigin origin;
        origin.isLocalFile = c.local;
        movie.SetLoadOrigin(origin);
        MovieWriter w(9);
        w.FileAttributes(c.attributes);
        for (int i = 0; i < 20; i++) w.ShowFrame();
        std::vector<uint8_t> file = w.Finish();
        Feed(movie, file, 5);
        EXPECT_EQ(sec.made, 1);
        EXPECT_EQ(sec.lastNetworkChoice, c.network);
        EXPECT_EQ(sec.lastSecondEngine, c.secondEngine);
        EXPECT_EQ(pl.contextsSet, 1);
        // The fake starts with no first context, so the one just made has to take that place.
        EXPECT_EQ(pl.first, kContextA);
        EXPECT_EQ(movie.GetSecurityContext(), kContextA);
    }
}

// No context is made in these cases, but the header check still has to finish, or loading would
// stall.
TEST_F(MovieWithServices, ReservedLevelsAndOwnContextLoadsMakeNoContext) {
    for (int32_t depth : {0x7efffffd, 0x7effffff, 0x3e7f}) {
        FakeSecurity sec;
        Movie movie(MovieServices{&player, &shell, &sec, &domains});
        movie.SetLevelDepth(depth);
        Feed(movie, FramesMovie(20).Finish(), 64);
        EXPECT_EQ(sec.made, 0) << depth;
        EXPECT_TRUE(movie.IsFileHeaderChecked());
    }
    // Each kind is a single bit, tried by itself.
    for (uint32_t kind : {2u, 4u, 8u, 16u, 32u}) {
        FakeSecurity sec;
        Movie movie(MovieServices{&player, &shell, &sec, &domains});
        MovieLoadOrigin origin;
        origin.loadKindFlags = kind;
        movie.SetLoadOrigin(origin);
        Feed(movie, FramesMovie(20).Finish(), 64);
        EXPECT_EQ(sec.made, 0) << kind;
    }
}

// Attribute bit 3 asks for the second engine, but the movie must also be level zero with no other
// movie loaded. The two depths in the second case do not count as loaded movies, while depth 5
// does.
TEST_F(MovieWithServices, SecondEngineFlagFollowsTheFirstEngineRule) {
    struct Case {
        bool levelZero;
        std::vector<int32_t> loadedDepths;
        bool expected;
    } cases[] = {
        {true, {}, true},
        {true, {0x7efffffd, 0x7effffff}, true},
        {true, {5}, false},
        {false, {}, false},  // not level 0 and no second-engine loader
    };
    for (const Case& c : cases) {
        FakePlayer pl;
        pl.depths = c.loadedDepths;
        Movie movie(MovieServices{&pl, &shell, &security, &domains});
        if (c.levelZero) pl.levelZero = &movie;
        MovieWriter w(9);
        w.FileAttributes(0x08);
        for (int i = 0; i < 20; i++) w.ShowFrame();
        Feed(movie, w.Finish(), 16);
        EXPECT_EQ(movie.IsSecondEngineMovie(), c.expected);
        // Exact opposites here because the attribute is set in all cases.
        EXPECT_EQ(movie.MustStayFirstEngine(), !c.expected);
    }
}

TEST_F(MovieWithServices, LoaderObjectAtDepthZeroMayRunSecondEngineCode) {
    FakeLoader loader;
    Movie movie(Services());
    movie.SetLoaderObject(&loader);
    MovieWriter w(9);
    w.FileAttributes(0x08);
    for (int i = 0; i < 20; i++) w.ShowFrame();
    Feed(movie, w.Finish(), 16);
    EXPECT_TRUE(movie.IsSecondEngineMovie());
    EXPECT_EQ(domains.setups, 0);  // same domain as the loader
    // The answer follows the current depth and not the one during loading, so moving the movie
    // away from depth 0 changes it afterwards.
    movie.SetLevelDepth(3);
    EXPECT_TRUE(movie.MustStayFirstEngine());
}

TEST_F(MovieWithServices, LoaderOfAnotherDomainSetsUpTheScriptDomain) {
    FakeLoader loader;
    loader.domain = reinterpret_cast<const void*>(0x99);
    Movie movie(Services());
    movie.SetLoaderObject(&loader);
    Feed(movie, FramesMovie(20).Finish(), 16);
    EXPECT_EQ(domains.setups, 1);
}

// The refusal goes to the loader object, which drops its queued actions once and gets a single
// error.
TEST_F(MovieWithServices, MixedContentIsRefusedWithError2111) {
    FakeLoader loader;
    security.refuseMixed = true;
    Movie movie(Services());
    movie.SetLoaderObject(&loader);
    Feed(movie, FramesMovie(20).Finish(), 16);  // no second-engine attribute
    EXPECT_EQ(loader.dropped, 1);
    ASSERT_EQ(loader.errors.size(), 1u);
    EXPECT_EQ(loader.errors[0], 2111);
}

// A load is refused when the trust flags are on and one side has sandbox type 1 and the other 2,
// in either order. Equal types, or a 0 or 3 on one side, pass.
TEST_F(MovieWithServices, LocalSandboxMismatchRefusesTheLoad) {
    struct Case {
        bool trust;
        int requester, own;
        bool refused;
    } cases[] = {{true, 1, 2, true}, {true, 2, 1, true}, {true, 1, 1, false}, {false, 1, 2, false},
                 {true, 0, 2, false}, {true, 1, 3, false}};
    for (const Case& c : cases) {
        for (bool withLoader : {false, true}) {
            FakeSecurity sec;
            sec.trust = c.trust;
            sec.sandboxOfRequester = c.requester;
            sec.sandboxOfContext = c.own;
            FakePlayer pl;
            FakeLoader loader;
            Movie movie(MovieServices{&pl, &shell, &sec, &domains});
            if (withLoader) movie.SetLoaderObject(&loader);
            MovieLoadOrigin origin;
            origin.isLocalFile = true;
            origin.viaRequestRegistry = true;
            origin.requesterContext = kRequester;
            movie.SetLoadOrigin(origin);
            std::vector<uint8_t> file = FramesMovie(20).Finish();
            Feed(movie, file, 16);
            EXPECT_EQ(!movie.IsFileHeaderChecked(), c.refused);
            EXPECT_EQ(movie.IsLoadRefused(), c.refused);
            // Without a loader object the request is cancelled through the player; with one, the
            // loader gets the error instead and nothing is cancelled.
            EXPECT_EQ(pl.cancels, c.refused && !withLoader ? 1 : 0);
            EXPECT_EQ(loader.errors.size(), c.refused && withLoader ? 1u : 0u);
            // The refusal comes before the context is given to the movie and before the frame
            // scan, so neither may have happened.
            if (c.refused) {
                EXPECT_EQ(pl.contextsSet, 0);
                EXPECT_EQ(movie.GetFramesLoaded(), 0);
                if (withLoader) {
                    EXPECT_EQ(loader.errors[0], 2140);
                }
            }
        }
    }
}

TEST_F(MovieWithServices, LoaderDisplayObjectGoesToTheContextUnlessSecondEngine) {
    // Its address serves as an opaque display object.
    int marker = 0;
    for (uint32_t attributes : {0u, 8u}) {
        FakeSecurity sec;
        FakePlayer pl;
        Movie movie(MovieServices{&pl, &shell, &sec, &domains});
        // Needed for the second round, since attribute bit 3 takes effect on a level zero movie
        // with nothing else loaded.
        pl.levelZero = &movie;
        movie.SetLoaderDisplayObject(&marker);
        MovieWriter w(9);
        w.FileAttributes(attributes);
        for (int i = 0; i < 20; i++) w.ShowFrame();
        Feed(movie, w.Finish(), 16);
        EXPECT_EQ(sec.givenDisplayObject, attributes ? nullptr : &marker);
        // The movie lets go of the pointer in both rounds, whether or not it was passed on.
        EXPECT_EQ(movie.GetLoaderDisplayObject(), nullptr);
    }
}

// A movie with a loader object, or a URL without a query, sets no variables. When none is true,
// once is not looked at.
TEST_F(MovieWithServices, QueryVariablesOnceExceptVersionEightAfterEveryBlock) {
    struct Case {
        int version;
        const char* url;
        bool loader;
        bool once;
        bool none;
    } cases[] = {{9, "http://h/m.qvx?a=1", false, true, false},
                 {7, "http://h/m.qvx?a=1", false, true, false},
                 {8, "http://h/m.qvx?a=1", false, false, false},
                 {9, "http://h/m.qvx", false, false, true},
                 {9, "http://h/m.qvx?a=1", true, false, true}};
    for (const Case& c : cases) {
        FakeSecurity sec;
        FakeLoader loader;
        Movie movie(MovieServices{&player, &shell, &sec, &domains});
        movie.SetUrl(c.url);
        if (c.loader) movie.SetLoaderObject(&loader);
        std::vector<uint8_t> file = FramesMovie(30, c.version).Finish();
        Feed(movie, file, 50);
        if (c.none) {
            EXPECT_EQ(sec.queryCalls, 0);
        } else if (c.once) {
            EXPECT_EQ(sec.queryCalls, 1);
        } else {
            // The file is some 580 bytes, about a dozen blocks of 50, so the bound leaves room for
            // early blocks that come before the variables are set.
            EXPECT_GT(sec.queryCalls, 5);
        }
    }
}

// The URL is converted when the inherited and the actual version lie on different sides of 6, with
// 6 itself on the upper side: 5 to 6 converts, 4 to 5 does not.
TEST_F(MovieWithServices, UrlIsReencodedWhenTheVersionCrossesSix) {
    struct Case {
        int inherited, version, reencodes;
    } cases[] = {{9, 9, 0}, {9, 5, 1}, {5, 6, 1}, {4, 5, 0}};
    for (const Case& c : cases) {
        FakeSecurity sec;
        Movie movie(MovieServices{&player, &shell, &sec, &domains});
        movie.SetUrl("file:///movies/a.qvx");
        movie.SetInheritedVersion(c.inherited);
        Feed(movie, FramesMovie(2, c.version).Finish(), 100);
        EXPECT_EQ(sec.reencodes, c.reencodes) << c.inherited << "->" << c.version;
    }
}

TEST_F(MovieWithServices, StartupVariablesGoToTheLevelZeroMovie) {
    shell.startup = "a=1&b=2";
    Movie movie(Services());
    player.levelZero = &movie;
    Feed(movie, FramesMovie(30).Finish(), 40);
    EXPECT_GT(security.startupCalls, 0);
    FakeSecurity sec;
    // Shares the player, whose levelZero still points at the first movie, and has its own security
    // fake so that its count starts at 0.
    Movie notLevelZero(MovieServices{&player, &shell, &sec, &domains});
    Feed(notLevelZero, FramesMovie(30).Finish(), 40);
    EXPECT_EQ(sec.startupCalls, 0);
}

// No data is fed: both notices must be passed on at once, the length to the loader object and the
// script loader alike.
TEST_F(MovieWithServices, ExpectedLengthAndStreamCloseReachTheListeners) {
    FakeLoader loader;
    int32_t loaded = -1, total = -1;
    Movie movie(Services());
    movie.SetLoaderObject(&loader);
    movie.SetScriptLoader(new FakeScriptLoader(&loaded, &total));
    movie.SetExpectedLength(1234);
    movie.NotifyStreamClosed();
    EXPECT_EQ(movie.GetExpectedLength(), 1234);
    EXPECT_EQ(loader.expected, 1234);
    EXPECT_EQ(total, 1234);
    EXPECT_TRUE(movie.IsStreamClosed());
    EXPECT_EQ(loader.closed, 1);
}

// The loader object takes the bytes, so the movie keeps none and its own count stays at 0. Blocks
// of 2 split the five bytes into 2, 2 and 1.
TEST(MovieRawContent, BytesGoToTheLoaderObjectWhenOneOwnsTheLoad) {
    FakeLoader loader;
    Movie movie;
    movie.SetKeepsRawBytes(true);
    movie.SetLoaderObject(&loader);
    std::vector<uint8_t> bytes = Bytes({1, 2, 3, 4, 5});
    Feed(movie, bytes, 2);
    EXPECT_EQ(loader.received, bytes);
    EXPECT_EQ(movie.GetLoaded(), 0);
}

TEST(MovieRawContent, BytesAreKeptAndCounted) {
    int32_t loaded = -1, total = -1;
    Movie movie;
    movie.SetKeepsRawBytes(true);
    movie.SetScriptLoader(new FakeScriptLoader(&loaded, &total));
    std::vector<uint8_t> bytes(10000);
    // The pattern repeats after 256 bytes, which is no divisor of the block size 777, so a lost or
    // misplaced block shows in the comparison.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 31);
    Feed(movie, bytes, 777);
    EXPECT_EQ(movie.GetLoaded(), 10000);
    EXPECT_EQ(loaded, 10000);
    EXPECT_EQ(std::memcmp(movie.GetData(), bytes.data(), bytes.size()), 0);
    // Raw content has no movie header, so no frames are looked for.
    EXPECT_EQ(movie.GetFramesLoaded(), 0);
}

// Raw content announces no length, so the cap is met while the bytes add up: four blocks make
// 4000, the fifth would pass 4096.
TEST(MovieRawContent, RawBytesRespectTheCap) {
    Movie movie;
    movie.SetKeepsRawBytes(true);
    movie.SetMaxTotalLength(4096);
    std::vector<uint8_t> bytes(5000, 7);
    Feed(movie, bytes, 1000);
    EXPECT_EQ(movie.GetStatus(), Movie::kStatusNoMemory);
}

// The UTF-8 mark and both UTF-16 marks choose the decoding and are left out of the text. The last
// case is U+00E9, two bytes in UTF-8.
TEST(MovieLoadedText, DecodesMarksAndCopiesPlainText) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {Bytes({'a', '=', '1'}), "a=1"},
        {Bytes({0xEF, 0xBB, 0xBF, 'h', 'i'}), "hi"},
        {Bytes({0xFF, 0xFE, 'h', 0, 'i', 0}), "hi"},
        {Bytes({0xFE, 0xFF, 0, 'h', 0, 'i'}), "hi"},
        {Bytes({0xFF, 0xFE, 0xE9, 0x00}), "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        Movie movie;
        movie.SetKeepsRawBytes(true);
        // Blocks of 2 split the three-byte mark, so it must be looked for in the collected bytes
        // and not in the first block.
        Feed(movie, c.bytes, 2);
        char* text = movie.DecodeLoadedText(false);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        // The caller owns the decoded text and has to free it.
        FreeText(text);
    }
    Movie empty;
    EXPECT_EQ(empty.DecodeLoadedText(false), nullptr);
}

TEST(MovieLoadedText, CodePageOptionUrlDecodesPieceByPiece) {
    FakeSecurity sec;
    sec.codePage = true;
    Movie movie(MovieServices{nullptr, nullptr, &sec, nullptr});
    movie.SetKeepsRawBytes(true);
    std::vector<uint8_t> bytes = Bytes({'x', '=', '%', '4', '1', '%', 'E', '9'});
    Feed(movie, bytes, 3);
    char* decoded = movie.DecodeLoadedText(true);
    ASSERT_NE(decoded, nullptr);
    EXPECT_STREQ(decoded, "x=A\xC3\xA9");  // 0xE9 taken from the system code page
    FreeText(decoded);
    EXPECT_FALSE(sec.noted);
    // Decodes the same bytes again, as the first call does not use them up. Without URL decoding
    // the escapes stay as written, and this path reports the use of the code page.
    char* direct = movie.DecodeLoadedText(false);
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct, "x=%41%E9");
    FreeText(direct);
    EXPECT_TRUE(sec.noted);
}

// Case is ignored here, unlike in the receiver, which refuses xvq. Fewer than three bytes are not
// enough to decide, so both two-byte starts are turned down.
TEST(SniffMovieData, AcceptsMovieAndXmlStartsInAnyCase) {
    struct Case {
        const char* bytes;
        int32_t length;
        bool movie;
    } cases[] = {{"XVQ", 3, true}, {"cvq\x09", 4, true}, {"xVq", 3, true}, {"<?xml", 5, true},
                 {"XV", 2, false}, {"ABC", 3, false},   {"GIF89a", 6, false}, {"<?", 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SniffMovieData(reinterpret_cast<const uint8_t*>(c.bytes), c.length), c.movie) << c.bytes;
}
