// Header parsing, sync, CRC and the status codes of the frame decoder.
#include <gtest/gtest.h>

#include <vector>

#include "sound/MpegFrameDecoder.h"
#include "sound/SoundFixtures.h"

using namespace soundtest;

namespace {

// Tests the MPEG audio layer from the bottom up: header fields and CRC first, then the status
// codes of the handle functions, then the results the wrapper makes of them. The header and CRC
// tests work on plain bytes, while the status tests share a class that encodes a stream, creates a
// handle and destroys it afterwards. In those tests bytes go in through Feed and each DecodeOne
// tries to take one frame, so the order of feeding and decoding decides which status is due. A
// frame counts as synchronised only once the header after it agrees.
TEST(MpegAudioHeader, ParsesMpeg1Layer3At128k) {
    const uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x64};
    MpegAudioHeaderInfo info;
    ASSERT_TRUE(ParseMpegAudioHeader(h, &info));
    // Bitrate index 9 is 128 kbit/s: 144 * 128000 / 44100 = 417.96, cut to 417 bytes because the
    // padding bit is clear, and 417 * 8 = 3336 bits.
    EXPECT_EQ(info.frameBits, 3336);
    EXPECT_EQ(info.FrameBytes(), 417);
    EXPECT_EQ(info.samplesPerFrame, 1152);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.layer, 3);
    // The protection bit works in reverse: the set low bit of 0xFB means that no CRC follows the
    // header.
    EXPECT_FALSE(info.protectedByCrc);
}

TEST(MpegAudioHeader, LowerRatesHalveAndQuarterTheRate) {
    struct Row { uint8_t b1, b2, b3; int rate, samples, version, bytes, channels; } rows[] = {
        {0xF3, 0x90, 0x64, 22050, 576, 1, 261, 2},    // MPEG-2, 80 kbit/s: 72*80000/22050
        {0xE3, 0x40, 0xC4, 11025, 576, 2, 208, 1},    // MPEG-2.5, 32 kbit/s, mono
        {0xE3, 0x48, 0xC4, 8000, 576, 2, 288, 1},     // MPEG-2.5 8 kHz
        {0xFB, 0x94, 0x00, 48000, 1152, 0, 384, 2},
        {0xFB, 0x9A, 0x00, 32000, 1152, 0, 577, 2},  // padded
        {0xFD, 0x90, 0x00, 44100, 1152, 0, 522, 2},  // layer II at 160 kbit/s: 144*160000/44100
        {0xFF, 0x90, 0x00, 44100, 384, 0, 312, 2},   // layer I at 288 kbit/s: (12*288000/44100)*4
    };
    for (const Row& r : rows) {
        const uint8_t h[4] = {0xFF, r.b1, r.b2, r.b3};
        MpegAudioHeaderInfo info;
        ASSERT_TRUE(ParseMpegAudioHeader(h, &info)) << std::hex << int(r.b1);
        EXPECT_EQ(info.sampleRate, r.rate);
        EXPECT_EQ(info.samplesPerFrame, r.samples);
        EXPECT_EQ(info.version, r.version);
        EXPECT_EQ(info.FrameBytes(), r.bytes) << std::hex << int(r.b1) << int(r.b2);
        EXPECT_EQ(info.channels, r.channels);
    }
}

TEST(MpegAudioHeader, RefusesFreeFormatReservedAndBrokenHeaders) {
    // Each row spoils one field of the valid header FF FB 90 64, so a refusal can be traced to
    // that field alone.
    const uint8_t bad[][4] = {
        {0xFF, 0xFB, 0x00, 0x64},  // bitrate index 0: free format
        {0xFF, 0xFB, 0xF0, 0x64},  // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0x64},  // rate index 3
        {0xFF, 0xEB, 0x90, 0x64},  // version 01 reserved
        {0xFF, 0xF9, 0x90, 0x64},  // layer 00
        {0xFE, 0xFB, 0x90, 0x64},  // no sync
        {0xFF, 0x1B, 0x90, 0x64},  // sync bits of byte 1 missing
    };
    for (const auto& h : bad) {
        MpegAudioHeaderInfo info;
        EXPECT_FALSE(ParseMpegAudioHeader(h, &info));
    }
}

TEST(MpegFrameCrc, MatchesTheWordTheEncoderWrote) {
    std::vector<uint8_t> mp3 = EncodeMp3(MakeSignal(Signal::Sweep, 44100, 2, 0.3), {44100, 2, 128, -1, 'j', true});
    ASSERT_GT(mp3.size(), 1000u);
    MpegAudioHeaderInfo h;
    size_t pos = 0;
    int frames = 0;
    // The bound keeps the two CRC bytes at offsets 4 and 5 inside the data.
    while (pos + 6 < mp3.size() && ParseMpegAudioHeader(&mp3[pos], &h)) {
        ASSERT_TRUE(h.protectedByCrc);
        // The CRC word follows the four header bytes with its high byte first. The side
        // information length is taken from the header because it varies with version and channel
        // count.
        EXPECT_EQ(MpegFrameCrc(&mp3[pos], h.SideInfoBytes()), (mp3[pos + 4] << 8) | mp3[pos + 5]);
        pos += static_cast<size_t>(h.FrameBytes());
        ++frames;
    }
    // The loop also ends at the first bad header, so this makes sure that it did not stop after a
    // frame or two.
    EXPECT_GT(frames, 5);
}

class MpegFrameDecoderStatus : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, but TearDown still runs; that is
    // why h starts as null and is checked before it is destroyed.
    void SetUp() override {
        mp3 = EncodeMp3(MakeSignal(Signal::Sweep, 44100, 2, 0.5), {44100, 2, 128, -1, 'j', false});
        ASSERT_GT(mp3.size(), 4000u);
        ASSERT_EQ(MpegAudioCreate(&h), 0u);
        ASSERT_TRUE(ParseMpegAudioHeader(mp3.data(), &first));
    }
    void TearDown() override {
        if (h) MpegAudioDestroy(h);
    }
    // Expects the whole input to be taken, so it suits only amounts that fit into the decoder's
    // free buffer space.
    uint32_t Feed(const uint8_t* p, size_t n) {
        int taken = 0;
        uint32_t s = MpegAudioFeed(h, p, static_cast<int>(n), &taken);
        EXPECT_EQ(taken, static_cast<int>(n));
        return s;
    }
    // The size is in bytes while out holds 16-bit samples, half as many. written is cleared first
    // so that a count from an earlier call cannot pass for a new one.
    uint32_t DecodeOne(int size = kMpegMaxFrameOutputBytes) {
        written = 0;
        return MpegAudioDecode(h, out.data(), size, &written, &info);
    }
    std::vector<uint8_t> mp3;
    MpegAudioHandle* h = nullptr;
    MpegAudioHeaderInfo first;
    std::vector<int16_t> out = std::vector<int16_t>(kMpegMaxFrameOutputBytes / 2);
    int written = 0;
    MpegFrameInfo info;
};

TEST_F(MpegFrameDecoderStatus, NeedsInputBeforeSync) {
    EXPECT_EQ(DecodeOne(), kMpegNeedSync);
    // Three bytes are one short of a header, so there is nothing to test for sync yet.
    Feed(mp3.data(), 3);
    EXPECT_EQ(DecodeOne(), kMpegNeedSync);
    // One whole frame but not the header after it: sync is not yet confirmed.
    Feed(mp3.data() + 3, static_cast<size_t>(first.FrameBytes()) - 3);
    EXPECT_EQ(DecodeOne(), kMpegNeedSync);
    // The four bytes of the next header are enough to confirm the first frame; its body is not
    // needed. The output is then 1152 samples * 2 channels * 2 bytes = 4608 bytes.
    Feed(mp3.data() + first.FrameBytes(), 4);
    EXPECT_EQ(DecodeOne(), 0u);
    EXPECT_EQ(written, 1152 * 2 * 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
}

TEST_F(MpegFrameDecoderStatus, IncompleteFrameInSyncAsksForMoreThenEnds) {
    // The extra 100 bytes hold the second header, which confirms the first frame, but only part of
    // the second frame.
    Feed(mp3.data(), static_cast<size_t>(first.FrameBytes()) + 100);
    EXPECT_EQ(DecodeOne(), 0u);
    EXPECT_EQ(DecodeOne(), kMpegNeedFrameData);
    // Marking the end turns the wait for more bytes into an end of data, and the partial frame is
    // given up.
    MpegAudioMarkEnd(h);
    EXPECT_EQ(DecodeOne(), kMpegEndOfData);
}

TEST_F(MpegFrameDecoderStatus, GarbageBeforeTheFirstFrameIsSkippedAndCounted) {
    // At each of the 37 positions the third byte has bitrate index 15, even where the run meets
    // the real header, so all of them are refused and counted.
    std::vector<uint8_t> data(37, 0xFF);  // sync-like bytes that are no header
    data.insert(data.end(), mp3.begin(), mp3.begin() + 3000);
    Feed(data.data(), data.size());
    EXPECT_EQ(DecodeOne(), 0u);
    EXPECT_EQ(h->decoder->skippedBytes, 37u);
}

TEST_F(MpegFrameDecoderStatus, HeaderWhoseFollowerDisagreesIsNotSync) {
    // The ten bytes after three frame lengths leave room for padding bytes and still hold the
    // header that confirms the third frame.
    std::vector<uint8_t> data(mp3.begin(), mp3.begin() + 3 * first.FrameBytes() + 10);
    // The second frame claims another sample rate, so the first does not lock.
    data[static_cast<size_t>(first.FrameBytes()) + 2] ^= 0x04;
    Feed(data.data(), data.size());
    // Any success status will do: the frame that finally locks may draw main data from the frames
    // skipped before it and come out silent.
    EXPECT_TRUE(MpegStatusIsSuccess(DecodeOne()));
    EXPECT_GE(h->decoder->skippedBytes, static_cast<uint32_t>(first.FrameBytes()));
}

TEST_F(MpegFrameDecoderStatus, LockedStreamReportsSyncLostAtACorruptHeader) {
    const size_t len = static_cast<size_t>(first.FrameBytes());
    std::vector<uint8_t> data(mp3.begin(), mp3.begin() + 2000);
    // Frames 0 and 1 confirm each other; the header of frame 2 is then broken.
    MpegAudioHeaderInfo second;
    // The second frame's own length is read because padding can make it a byte longer than the
    // first.
    ASSERT_TRUE(ParseMpegAudioHeader(&data[len], &second));
    size_t third = len + static_cast<size_t>(second.FrameBytes());
    data[third + 1] = 0x00;
    Feed(data.data(), data.size());
    EXPECT_EQ(DecodeOne(), 0u);
    // Frame 1 still decodes although the header after it is broken, since a follower is needed
    // only to gain the lock and not to keep it.
    EXPECT_EQ(DecodeOne(), 0u);
    EXPECT_EQ(DecodeOne(), kMpegSyncLost);
}

TEST_F(MpegFrameDecoderStatus, CorruptProtectedFrameIsSilentWithCrcStatus) {
    std::vector<uint8_t> crcMp3 = EncodeMp3(MakeSignal(Signal::Sine, 44100, 1, 0.5), {44100, 1, 128, -1, 0, true});
    ASSERT_GT(crcMp3.size(), 3000u);
    MpegAudioHeaderInfo f;
    ASSERT_TRUE(ParseMpegAudioHeader(crcMp3.data(), &f));
    // Flip a side-information bit of frame 5.
    size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
        MpegAudioHeaderInfo hi;
        ASSERT_TRUE(ParseMpegAudioHeader(&crcMp3[pos], &hi));
        pos += static_cast<size_t>(hi.FrameBytes());
    }
    // The header takes bytes 0 to 3 and the CRC bytes 4 and 5, so offset 8 is the third byte of
    // the side information.
    crcMp3[pos + 8] ^= 0x10;
    DecodeResult r = DecodeWithFrameDecoder(crcMp3);
    // Frames after the damaged one must return to status 0, so more than eight are required to see
    // that.
    ASSERT_GT(r.statuses.size(), 8u);
    for (size_t i = 0; i < r.statuses.size(); ++i)
        EXPECT_EQ(r.statuses[i], i == 5 ? kMpegStatusCrcError : 0u) << i;
    // Only the overlap of frame 4 fades out through the synthesis filter; its end is silent.
    const int16_t* frame5 = r.samples.data() + 5 * 1152;
    int loud = 0;
    for (int i = 1100; i < 1152; ++i) loud += std::abs(frame5[i]) > 2;
    EXPECT_EQ(loud, 0);
}

TEST_F(MpegFrameDecoderStatus, FrameReachingBackBeforeTheDataIsSilentWithMissingMainData) {
    // Start at a frame whose main data begins in an earlier frame.
    size_t pos = 0;
    MpegAudioHeaderInfo hi;
    int found = -1;
    for (int i = 0; i < 30 && ParseMpegAudioHeader(&mp3[pos], &hi); ++i) {
        // Without a CRC the side information starts at byte 4, and its first nine bits say how
        // many bytes back the main data begins. Bytes 0x12 and 0x80 would give (0x12 << 1) | 1 =
        // 37.
        int mainDataBegin = (mp3[pos + 4] << 1) | (mp3[pos + 5] >> 7);
        if (i > 3 && mainDataBegin > 0) {
            found = i;
            break;
        }
        pos += static_cast<size_t>(hi.FrameBytes());
    }
    ASSERT_GE(found, 0) << "no frame uses the bit reservoir";
    // Cutting the stream here removes the bytes the frame refers to, while its own header stays
    // intact.
    std::vector<uint8_t> tail(mp3.begin() + static_cast<long>(pos), mp3.end());
    DecodeResult r = DecodeWithFrameDecoder(tail);
    ASSERT_GT(r.statuses.size(), 2u);
    EXPECT_EQ(r.statuses[0], kMpegStatusMissingMainData);
    // The frame still yields its full 1152 stereo frames as zeros, so the sound after it keeps its
    // place in time.
    for (int i = 0; i < 1152 * 2; ++i) ASSERT_EQ(r.samples[static_cast<size_t>(i)], 0);
}

TEST_F(MpegFrameDecoderStatus, OtherLayersAreErrors) {
    // Three silent layer II frames of 128 kbit/s at 44.1 kHz.
    std::vector<uint8_t> data;
    // 144 * 128000 / 44100 gives 417 bytes, the four header bytes and 413 zeros. Headers at the
    // right distance let the stream lock, so the layer is what gets refused and not the sync.
    for (int i = 0; i < 3; ++i) {
        data.insert(data.end(), {0xFF, 0xFD, 0x80, 0x00});
        data.resize(data.size() + 413, 0);
    }
    Feed(data.data(), data.size());
    EXPECT_EQ(DecodeOne(), kMpegNotLayer3);
}

TEST_F(MpegFrameDecoderStatus, SmallOutputAreaIsAnError) {
    // 2000 bytes are enough to confirm the first frame, so the status is due to the 1000-byte
    // output alone; the frame needs 4608.
    Feed(mp3.data(), 2000);
    EXPECT_EQ(DecodeOne(1000), kMpegOutputTooSmall);
}

TEST_F(MpegFrameDecoderStatus, FreeFormatFramesNeverSync) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        data.insert(data.end(), {0xFF, 0xFB, 0x04, 0x64});  // bitrate index 0
        data.resize(data.size() + 400, 0);
    }
    Feed(data.data(), data.size());
    // Without the mark the decoder would go on asking for input. With it, the end status shows
    // that no frame was found in the data.
    MpegAudioMarkEnd(h);
    EXPECT_EQ(DecodeOne(), kMpegEndOfData);
}

TEST(MpegAudioHandleChecks, RefuseNullAndInvalidHandles) {
    EXPECT_EQ(MpegAudioCreate(nullptr), kMpegNullArgument);
    int16_t out[16];
    int written = 0, taken = 0;
    EXPECT_EQ(MpegAudioDecode(nullptr, out, 32, &written, nullptr), kMpegInvalidHandle);
    EXPECT_EQ(MpegAudioFeed(nullptr, nullptr, 0, &taken), kMpegInvalidHandle);
    EXPECT_EQ(MpegAudioReset(nullptr), kMpegInvalidHandle);
    EXPECT_EQ(MpegAudioMarkEnd(nullptr), kMpegInvalidHandle);
    EXPECT_EQ(MpegAudioDestroy(nullptr), kMpegInvalidHandle);
    // This handle is not null but holds no decoder, so the check has to look inside it.
    MpegAudioHandle broken;  // no decoder object
    EXPECT_EQ(MpegAudioDecode(&broken, out, 32, &written, nullptr), kMpegInvalidHandle);
    MpegAudioHandle* h = nullptr;
    ASSERT_EQ(MpegAudioCreate(&h), 0u);
    // Null buffers are tried on a valid handle, because the handle check would otherwise answer
    // first.
    EXPECT_EQ(MpegAudioDecode(h, nullptr, 32, &written, nullptr), kMpegNullArgument);
    EXPECT_EQ(MpegAudioFeed(h, nullptr, 5, &taken), kMpegNullArgument);
    EXPECT_EQ(MpegAudioDestroy(h), 0u);
}

TEST(MpegAudioHandleChecks, FeedTakesOnlyWhatTheBufferHolds) {
    MpegAudioHandle* h = nullptr;
    ASSERT_EQ(MpegAudioCreate(&h), 0u);
    std::vector<uint8_t> zeros(10000, 0);
    int taken = 0;
    // A partial take is still a success, so a caller has to read taken to learn how much to offer
    // again. A full buffer likewise gives status 0 with taken 0.
    EXPECT_EQ(MpegAudioFeed(h, zeros.data(), 10000, &taken), 0u);
    EXPECT_EQ(taken, kMpegInputBufferBytes);
    EXPECT_EQ(MpegAudioFeed(h, zeros.data(), 10, &taken), 0u);
    EXPECT_EQ(taken, 0);
    MpegAudioDestroy(h);
}

TEST(MpegFrameWrapperResults, MapStatusesToResults) {
    std::vector<uint8_t> mp3 = EncodeMp3(MakeSignal(Signal::Sine, 22050, 1, 0.3), {22050, 1, 32, -1, 0, false});
    MpegFrameWrapper w;
    ASSERT_TRUE(w.Valid());
    std::vector<int16_t> out(kMpegMaxFrameOutputBytes / 2);
    int written = 0;
    MpegFrameInfo info;
    EXPECT_EQ(w.Decode(out.data(), kMpegMaxFrameOutputBytes, &written, &info), MpegFrameWrapper::kNeedInput);
    EXPECT_EQ(w.Feed(mp3.data(), static_cast<int>(mp3.size())), static_cast<int>(mp3.size()));
    EXPECT_EQ(w.Decode(out.data(), kMpegMaxFrameOutputBytes, &written, &info), MpegFrameWrapper::kDecoded);
    EXPECT_EQ(written, 576 * 2);
    w.MarkEnd();
    // Starts at 1 for the frame already decoded above.
    int frames = 1;
    while (w.Decode(out.data(), kMpegMaxFrameOutputBytes, &written, &info) == MpegFrameWrapper::kDecoded) ++frames;
    EXPECT_EQ(w.LastStatus(), kMpegEndOfData);
    EXPECT_GT(frames, 10);
    // An error destroys the handle.
    w.Reset();
    w.Feed(mp3.data(), static_cast<int>(mp3.size()));
    // 100 bytes are less than the 1152 one mono frame needs. The error is final: the next call
    // fails too although its buffer is large enough.
    EXPECT_EQ(w.Decode(out.data(), 100, &written, &info), MpegFrameWrapper::kError);
    EXPECT_FALSE(w.Valid());
    EXPECT_EQ(w.Decode(out.data(), kMpegMaxFrameOutputBytes, &written, &info), MpegFrameWrapper::kError);
}

}  // namespace
