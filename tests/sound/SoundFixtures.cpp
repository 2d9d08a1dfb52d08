/*
 * Makes PCM test signals, has an external encoder process turn them into MP3, and decodes the
 * result with both mpg123 and our frame decoder for comparison. The samples travel as interleaved
 * 16-bit values through temporary WAV and MP3 files into a byte vector, which both decode
 * functions take. Compare then aligns the two outputs and measures how far they differ. An encoder
 * or file failure comes back as an empty vector, so callers must test for that before decoding.
 * The temporary file counter and the mpg123 start-up flag are plain statics, so calls must come
 * from one thread.
 */
#include "sound/SoundFixtures.h"

#include <mpg123.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/MpegFrameDecoder.h"

// POSIX leaves this declaration to the program; the encoder process inherits the environment
// through it.
extern char** environ;

namespace soundtest {

std::vector<int16_t> MakeSignal(Signal kind, int rate, int channels, double seconds) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    // The fixed seed gives the same noise in every run. Both channels draw from the one sequence,
    // so their noise differs.
    uint32_t seed = 12345;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0.0;
            switch (kind) {
                case Signal::Sine: v = 0.5 * std::sin(2 * pi * (440.0 + 110.0 * c) * t); break;
                case Signal::Sweep: {
                    // Stays just below half the sample rate, the highest frequency that can be
                    // represented: about 20045 Hz at 44100 Hz.
                    double top = rate / 2.2;
                    // The phase is the integral of a frequency rising linearly from 50 Hz to top
                    // over the whole signal. Adding c shifts the second channel by one radian, so
                    // the channels are not identical.
                    v = 0.6 * std::sin(2 * pi * (50.0 * t + (top - 50.0) * t * t / (2 * seconds)) + c);
                    break;
                }
                case Signal::Noise:
                    // The multiplication wraps modulo 2^32 by design. The next line drops the low
                    // 8 bits, the least random ones of such a generator, and scales the rest to
                    // about -0.7 to 0.7.
                    seed = seed * 1664525u + 1013904223u;
                    v = (double(seed >> 8) / double(1 << 24) - 0.5) * 1.4;
                    break;
                case Signal::Silence: v = 0.0; break;
                // 1.3 is beyond full scale, so the clamp below flattens it to a square wave at the
                // limit.
                case Signal::ClippedSquare: v = std::sin(2 * pi * 300.0 * t + c) > 0 ? 1.3 : -1.3; break;
                case Signal::Clicks: {
                    // Sharp attacks between quiet stretches make the encoder use short blocks.
                    double phase = std::fmod(t, 0.1);
                    // For the first 4 ms of every 100 ms a 2000 Hz burst fades linearly to
                    // nothing; a faint 200 Hz tone fills the rest.
                    v = phase < 0.004 ? 0.9 * std::sin(2 * pi * 2000.0 * t) * (1.0 - phase / 0.004)
                                      : 0.02 * std::sin(2 * pi * 200.0 * t);
                    break;
                }
            }
            // Without the clamp the cast to 16 bits could wrap a loud sample to the opposite sign.
            // Scaling by 32767 keeps the range symmetric, so -32768 is not produced.
            if (v > 1.0) v = 1.0;
            if (v < -1.0) v = -1.0;
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lrint(v * 32767.0));
        }
    }
    return out;
}

// The process id keeps test processes running side by side apart. An empty variable counts as
// unset.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("QVX_TEST_TMP");
    std::string base = dir && *dir ? dir : "/tmp";
    return base + "/sound-" + std::to_string(getpid()) + "-" + name;
}

namespace {
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // so that an error while flushing also counts as failure.
    return std::fclose(f) == 0 && ok;
}
// A file that cannot be opened and an empty file both give an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}
void EnsureDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    std::string dir = path.substr(0, slash);
    // Creates each parent in turn, for "/tmp/a/x" first "/tmp" and then "/tmp/a". Results are
    // ignored because existing directories are normal; a real failure shows up when the WAV file
    // is written.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
}
}  // namespace

std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const EncodeOptions& o) {
    static int counter = 0;
    std::string stem = TempPath("enc" + std::to_string(counter++));
    EnsureDirectory(stem);
    std::string wavPath = stem + ".wav", mp3Path = stem + ".mp3";
    std::vector<uint8_t> wav;
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    PutTag(wav, "RIFF");
    // The RIFF size leaves out its own tag and size field: the 44-byte header less 8, plus the
    // samples.
    Put32(wav, 36 + dataBytes);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    Put32(wav, 16);
    // Format tag 1 is uncompressed PCM.
    Put16(wav, 1);
    Put16(wav, static_cast<uint32_t>(o.channels));
    Put32(wav, static_cast<uint32_t>(o.rate));
    Put32(wav, static_cast<uint32_t>(o.rate * o.channels * 2));
    Put16(wav, static_cast<uint32_t>(o.channels * 2));
    Put16(wav, 16);
    PutTag(wav, "data");
    Put32(wav, dataBytes);
    for (int16_t s : pcm) Put16(wav, static_cast<uint16_t>(s));
    if (!WriteFile(wavPath, wav)) return {};

    char rateText[32];
    // The encoder expects kilohertz, so 22050 becomes "22.05". Naming the input rate as the output
    // rate keeps it from choosing a lower one at small bitrates.
    std::snprintf(rateText, sizeof rateText, "%g", o.rate / 1000.0);
    // -t suppresses the encoder's information frame, so the stream starts directly with audio
    // frames.
    std::vector<std::string> args = {QVX_LAME_PATH, "--quiet", "-t", "--resample", rateText};
    if (o.vbrQuality >= 0) {
        args.push_back("-V");
        args.push_back(std::to_string(o.vbrQuality));
    } else {
        args.push_back("-b");
        args.push_back(std::to_string(o.bitrate));
        args.push_back("--cbr");
    }
    if (o.mode) {
        args.push_back("-m");
        args.push_back(std::string(1, o.mode));
    }
    if (o.crc) args.push_back("-p");
    args.push_back(wavPath);
    args.push_back(mp3Path);
    std::vector<char*> argv;
    // argv points into the strings in args, so args must not change until the process has been
    // started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, QVX_LAME_PATH, nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<uint8_t> mp3;
    // An encoder that was killed by a signal or returned an error leaves the vector empty, even if
    // it wrote part of a file.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) mp3 = ReadFile(mp3Path);
    std::remove(wavPath.c_str());
    std::remove(mp3Path.c_str());
    return mp3;
}

ReferenceDecode DecodeWithReference(const std::vector<uint8_t>& mp3) {
    ReferenceDecode r;
    static bool initialised = false;
    if (!initialised) {
        mpg123_init();
        initialised = true;
    }
    int err = 0;
    mpg123_handle* m = mpg123_new(nullptr, &err);
    if (!m) return r;
    // Gapless mode would let mpg123 trim encoder delay and padding, and its samples would no
    // longer line up with a decoder that outputs every frame.
    mpg123_param(m, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clearing the formats and then allowing only signed 16-bit fixes the sample type at each
    // stream's own rate.
    mpg123_format_none(m);
    static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long rate : kRates) mpg123_format(m, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(m);
    // The whole stream goes in at once, so a later request for more data simply means the end and
    // leaves the loop.
    mpg123_feed(m, mp3.data(), mp3.size());
    unsigned char out[32768];
    for (;;) {
        size_t done = 0;
        int res = mpg123_read(m, out, sizeof out, &done);
        const int16_t* s = reinterpret_cast<const int16_t*>(out);
        // Samples are stored before the status is looked at, because a read can deliver data
        // together with a status other than MPG123_OK.
        r.samples.insert(r.samples.end(), s, s + done / 2);
        if (res == MPG123_NEW_FORMAT) {
            long rate;
            int ch, enc;
            mpg123_getformat(m, &rate, &ch, &enc);
            r.rate = static_cast<int>(rate);
            r.channels = ch;
            continue;
        }
        if (res != MPG123_OK) break;
    }
    mpg123_delete(m);
    return r;
}

DecodeResult DecodeWithFrameDecoder(const std::vector<uint8_t>& mp3, int feedPiece) {
    DecodeResult r;
    MpegAudioHandle* h = nullptr;
    if (MpegAudioCreate(&h) != 0) return r;
    size_t pos = 0;
    std::vector<int16_t> buf(kMpegMaxFrameOutputBytes / 2);
    for (;;) {
        int taken = 0;
        if (pos < mp3.size()) {
            size_t piece = mp3.size() - pos;
            if (piece > static_cast<size_t>(feedPiece)) piece = static_cast<size_t>(feedPiece);
            MpegAudioFeed(h, mp3.data() + pos, static_cast<int>(piece), &taken);
            // The decoder may take less than it was offered; the remainder is offered again on the
            // next pass.
            pos += static_cast<size_t>(taken);
        }
        // Marked before decoding, so that the decoder already knows no more input follows when it
        // works on the last bytes.
        if (pos >= mp3.size()) MpegAudioMarkEnd(h);
        int written = 0;
        MpegFrameInfo info;
        uint32_t s = MpegAudioDecode(h, buf.data(), kMpegMaxFrameOutputBytes, &written, &info);
        if (MpegStatusIsSuccess(s)) {
            r.samples.insert(r.samples.end(), buf.begin(), buf.begin() + written / 2);
            r.statuses.push_back(s);
            r.rate = info.sampleRate;
            r.channels = info.channels;
            continue;
        }
        // A request for input is met only while there is progress to make: bytes were just taken
        // or some remain. Once all are fed and a pass takes none, the same status becomes the
        // final one.
        if ((s == kMpegNeedSync || s == kMpegNeedFrameData) && (taken > 0 || pos < mp3.size())) continue;
        r.finalStatus = s;
        break;
    }
    MpegAudioDestroy(h);
    return r;
}

Comparison Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels,
                   int searchFrames) {
    Comparison c;
    double best = 1e300;
    const long n = static_cast<long>(ours.size());
    // Nearest offsets first, so that a tie (silence) keeps the smallest.
    for (int step = 0; step <= 2 * searchFrames; ++step) {
        // Yields 0, 1, -1, 2, -2 and so on. A positive offset pairs our sample with a later one in
        // the reference.
        const int off = (step & 1) ? (step + 1) / 2 : -(step / 2);
        double e = 0;
        size_t count = 0;
        // A short window is enough to find the alignment.
        for (long i = 2048; i < n && i < 2048 + 6000; ++i) {
            // Offsets count sample frames; multiplying by the channel count keeps left compared
            // with left.
            long j = i + long(off) * channels;
            if (j < 0 || j >= long(ref.size())) continue;
            double d = double(ours[size_t(i)]) - ref[size_t(j)];
            e += d * d;
            ++count;
        }
        // Offsets with no overlapping samples are ignored, since their error of zero would
        // otherwise win.
        if (count && e / double(count) < best) {
            best = e / double(count);
            c.offset = off;
        }
    }
    double e = 0;
    for (long i = 0; i < n; ++i) {
        long j = i + long(c.offset) * channels;
        if (j < 0 || j >= long(ref.size())) continue;
        int a = ours[size_t(i)], b = ref[size_t(j)];
        int d = std::abs(a - b);
        // Samples at the limit in both outputs are left out of the maximum difference, but still
        // count in the RMS.
        bool bothClip = (a >= 32767 || a <= -32768) && (b >= 32767 || b <= -32768);
        if (!bothClip && d > c.maxDifference) c.maxDifference = d;
        e += double(d) * d;
        ++c.compared;
    }
    // With nothing compared the RMS is 0, which looks like a perfect match, so callers must also
    // check the sample counts.
    c.rms = c.compared ? std::sqrt(e / double(c.compared)) : 0.0;
    return c;
}

}  // namespace soundtest
