/*
 * Turns arriving blocks into one uncompressed file buffer and tracks how much of it is usable.
 * ReceiveData gathers the eight header bytes, CompleteHeader validates them and sizes the buffer,
 * AppendBody copies or inflates the rest, CheckFileHeader settles engine and security context, and
 * ProcessLoadedData parses the movie header and counts frames. The stages share status, loaded and
 * totalLength, and one whose bytes are not in yet is tried again with the next block. Content kept
 * raw bypasses them and goes to the loader object or a growing buffer.
 */
#include "movie/Movie.h"

#include <cstring>
#include <new>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/TextHelpers.h"
#include "movie/LoaderObject.h"
#include "movie/MovieLoadSecurity.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/MovieTextHooks.h"
#include "movie/MovieVideoHooks.h"
#include "movie/ScriptDomainSetup.h"
#include "movie/ScriptLoader.h"
#include "movie/StandalonePlayerHooks.h"
#include "movie/TagTable.h"

namespace {

// Assembled byte by byte, so host byte order and alignment do not matter: 10 01 00 00 gives 0x110,
// or 272. A set top bit gives a negative number, which CompleteHeader refuses as too short.
int32_t ReadLittleEndian32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Allocates count bytes and kBufferPadding zero bytes behind them (the spare byte after
// the file among them); null on failure.
uint8_t* AllocateBuffer(int64_t count) {
    // Summed in 64 bits, so a count near INT32_MAX is refused instead of wrapping. Only the
    // padding is cleared; the first count bytes stay uninitialised until written.
    int64_t size = count + Movie::kBufferPadding;
    if (count < 0 || size > INT32_MAX) return nullptr;
    uint8_t* p = new (std::nothrow) uint8_t[size_t(size)];
    if (p) std::memset(p + count, 0, Movie::kBufferPadding);
    return p;
}

bool IsLocalSandbox(int type) { return type == 1 || type == 2; }

}  // namespace

// A hint only: the signatures match in any case here, while CompleteHeader compares exact bytes.
bool SniffMovieData(const uint8_t* bytes, int32_t length) {
    if (!bytes || length < 3) return false;
    const char* text = reinterpret_cast<const char*>(bytes);
    return CompareNoCaseN(text, "XVQ", 3) == 0 || CompareNoCaseN(text, "CVQ", 3) == 0 ||
           (text[0] == '<' && text[1] == '?');
}

// The hook pointers are copied but not owned. The destructor still calls Sound(), so the sound
// hooks must outlive the movie.
Movie::Movie(const MovieServices& s) : Timeline(this), services(s) { CreateTables(); }

// The life handle's movie is nulled before this movie's own count is released, because other
// holders may keep the handle and must find null there.
Movie::~Movie() {
    Sound().TimelineGone(*this);
    ClearContent();
    if (lifeHandle) {
        lifeHandle->movie = nullptr;
        MovieLifeHandle::Release(lifeHandle);
    }
    FreeDefinitions();
    exportTable.reset();
    fontNames.reset();
}

// Looked up on each call, so hooks replaced through SetSoundHooks or SetTextHooks take effect at
// once.
MovieSoundHooks& Movie::Sound() const { return services.sound ? *services.sound : MovieSoundHooks::inert; }
MovieTextHooks& Movie::Text() const { return services.text ? *services.text : MovieTextHooks::inert; }
MovieVideoHooks& Movie::Video() const { return services.video ? *services.video : MovieVideoHooks::inert; }

MoviePlayerHooks& Movie::Player() const { return services.player ? *services.player : MoviePlayerHooks::inert; }
StandalonePlayerHooks& Movie::Shell() const { return services.shell ? *services.shell : StandalonePlayerHooks::inert; }
MovieLoadSecurity& Movie::Security() const { return services.security ? *services.security : MovieLoadSecurity::inert; }
ScriptDomainSetup& Movie::ScriptDomains() const {
    return services.scriptDomains ? *services.scriptDomains : ScriptDomainSetup::inert;
}

void Movie::SetMaxTotalLength(uint32_t cap) {
    // Sizes are total length plus padding in a signed 32-bit count.
    constexpr uint32_t kLargest = uint32_t(INT32_MAX) - uint32_t(kBufferPadding) - 1;
    // The ceiling is 2147483647 - 32 - 1 = 2147483614, so a length within the cap still fits
    // AllocateBuffer with its padding.
    maxTotalLength = cap > kLargest ? kLargest : cap;
}

void Movie::SetScriptLoader(ScriptLoader* loader) {
    scriptLoader.reset(loader);
    loaderTold = false;
}

// This length informs the loaders and can size the first raw buffer; whether a movie is complete
// depends on the length in its own header.
void Movie::SetExpectedLength(int32_t length) {
    expectedLength = length;
    if (scriptLoader) scriptLoader->SetBytesTotal(length);
    if (loaderObject) loaderObject->SetExpectedLength(length);
}

void Movie::NotifyStreamClosed() {
    streamClosed = true;
    if (loaderObject) loaderObject->NotifyStreamClosed();
}

// The loop comes first, so a loaded movie at an ordinary depth forces the first engine even on the
// level zero movie. Just the two exact depths are exempt; 0x7efffffe between them counts as
// ordinary.
bool Movie::MustStayFirstEngine() const {
    MoviePlayerHooks& player = Player();
    for (int32_t i = 0, n = player.LoadedMovieCount(); i < n; i++) {
        int32_t depth = player.LoadedMovieDepth(i);
        if (depth != kReservedDepthLow && depth != kReservedDepthHigh) return true;
    }
    if (player.IsLevelZeroMovie(*this)) return false;
    if (levelDepth == 0 && loaderObject) return false;
    return true;
}

bool Movie::TakesMoreData() const {
    if (status != kStatusOk || loadRefused) return false;
    // This must precede the completeness test: for raw content totalLength is merely the buffer
    // capacity, so a full buffer does not mean the end.
    if (keepsRawBytes) return true;
    return !IsComplete() && !(inflater && inflater->IsFinished());
}

void Movie::ReceiveData(const void* block, int32_t count) {
    if (status != kStatusOk || loadRefused || count <= 0 || !block) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    if (keepsRawBytes) {
        ReceiveRawBytes(bytes, count);
        return;
    }
    if (totalLength < 0) {
        // The header may be split over blocks: after a block of 5 bytes, a block of 10 gives 3 to
        // the header and leaves 7 for the body.
        int32_t take = kHeaderSize - headerCollected;
        if (take > count) take = count;
        std::memcpy(headerBytes + headerCollected, bytes, size_t(take));
        headerCollected += take;
        bytes += take;
        count -= take;
        if (headerCollected < kHeaderSize) return;
        if (!CompleteHeader()) return;
    }
    AppendBody(bytes, count);
    if (status != kStatusOk) return;

    bool justChecked = false;
    if (!fileHeaderChecked) {
        HeaderCheck check = CheckFileHeader();
        // Wait and Stop both end the block here, so no frame is counted before the engine and
        // security context are settled.
        if (check != HeaderCheck::Done) return;
        justChecked = true;
    }
    // The query variables are set once, when the header check has just passed, except in version
    // 8, where each later block that gets this far sets them again.
    if (!loaderObject && url.find('?') != std::string::npos && (justChecked || version == 8))
        Security().SetQueryStringVariables(*this, url, version);
    if (Player().IsLevelZeroMovie(*this)) {
        std::string variables = Shell().GetStartupVariables();
        if (!variables.empty()) Security().SetStartupVariables(*this, variables, Shell().StartupVariablesUseCodePage());
    }
    ProcessLoadedData();
}

bool Movie::CompleteHeader() {
    inflater.reset();
    bool plain = std::memcmp(headerBytes, "XVQ", 3) == 0;
    bool compressed = std::memcmp(headerBytes, "CVQ", 3) == 0;
    if (!plain && !compressed) {
        status = kStatusBadHeader;
        return false;
    }
    // Taken before version is assigned, since GetVersion reports the inherited version until then.
    // The URL is re-encoded only if the two versions differ in their text encoding.
    int32_t reportedBefore = GetVersion();
    int32_t fileVersion = headerBytes[3];
    if (fileVersion == 0) {
        status = kStatusBadHeader;
        return false;
    }
    version = fileVersion;
    if (version == 8 && Player().IsLevelZeroMovie(*this)) Shell().SetLevelZeroVersion8Flag(1);
    version7OrLater = version >= 7;
    if (!url.empty() && HasUnicodeText(reportedBefore) != HasUnicodeText(version))
        Security().ReencodeMovieUrl(*this, HasUnicodeText(version));
    int32_t length = ReadLittleEndian32(headerBytes + 4);
    // The stated length covers the uncompressed file including these eight bytes, so 8 is the
    // least it can be.
    if (length < kHeaderSize) {
        status = kStatusBadHeader;
        return false;
    }
    // A header may claim any length; nothing is allocated beyond the receiver's cap.
    if (uint32_t(length) > maxTotalLength) {
        status = kStatusNoMemory;
        return false;
    }
    if (compressed) {
        inflater.reset(new (std::nothrow) MovieInflater());
        if (!inflater || !inflater->IsReady()) {
            inflater.reset();
            status = kStatusNoMemory;
            return false;
        }
    }
    // The whole stated length is allocated at once, so later blocks never move the buffer under a
    // reader that points into it.
    data.reset(AllocateBuffer(length));
    if (!data) {
        status = kStatusNoMemory;
        return false;
    }
    totalLength = length;
    capacity = length;
    std::memcpy(data.get(), headerBytes, kHeaderSize);
    loaded = kHeaderSize;
    reader.Init(data.get(), kHeaderSize, totalLength);
    return true;
}

void Movie::AppendBody(const uint8_t* bytes, int32_t count) {
    int32_t room = totalLength - loaded;
    if (count <= 0 || room <= 0) return;  // bytes beyond the total length are dropped
    if (!inflater) {
        int32_t take = count < room ? count : room;
        std::memcpy(data.get() + loaded, bytes, size_t(take));
        loaded += take;
        return;
    }
    uint32_t produced = 0;
    bool ok = inflater->Inflate(bytes, uint32_t(count), data.get() + loaded, uint32_t(room), &produced);
    // Output made before a failure is counted too, so loaded matches what the buffer holds even
    // when the status turns bad.
    loaded += int32_t(produced);
    data[0] = 'X';  // the buffer always reads as a plain file
    if (!ok) status = kStatusInflateFailed;
}

Movie::HeaderCheck Movie::CheckFileHeader() {
    bool complete = IsComplete();
    if (loaded < kFileHeaderCheckBytes && !complete) return HeaderCheck::Wait;
    TagReader r;
    // A local reader bounded by the loaded bytes lets a retry start afresh and leaves the member
    // reader where it was.
    r.Init(data.get(), kHeaderSize, loaded);
    Rect rect;
    r.ReadRect(&rect);
    // Ten bytes must follow the rectangle, four of them the frame rate and count. With 35 loaded,
    // a rectangle ending at 25 passes and one ending at 26 waits. A complete file goes on
    // regardless.
    if (r.position > loaded - 10 && !complete) return HeaderCheck::Wait;
    r.Skip(4);  // frame rate and count
    int code = r.ReadTagHeader(loaded);
    if (code == kTagBad) return HeaderCheck::Stop;
    // Shifting out the low six bits leaves the tag code. Only the attributes tag is worth waiting
    // for, because its flags steer the decisions below; with another first tag, attributes keeps
    // its value.
    if (code == kTagNotArrived && (r.tagCode >> 6) == kTagCodeFileAttributes && !complete) return HeaderCheck::Wait;
    if (code == kTagCodeFileAttributes && r.tagEnd - r.position >= 4) attributes = r.ReadU32();
    if ((attributes & kAttributeSecondEngine) && !MustStayFirstEngine()) secondEngineMovie = true;
    // The error is reported, but the check carries on and the load is not refused here.
    if (loaderObject && !secondEngineMovie && Security().RefusesMixedContent()) {
        loaderObject->DropQueuedActions();
        loaderObject->SendError(LoaderObject::kErrorMixedContent, url.c_str(), nullptr);
    }

    // Movies at these depths, or with one of these load kinds, keep the context set from outside;
    // the others get one looked up by URL and version.
    bool reservedLevel = levelDepth >= kReservedDepthLow || levelDepth == kReservedDepthOther;
    if (!reservedLevel && !(loadOrigin.loadKindFlags & kLoadKindsWithOwnContext)) {
        int networkChoice = (loadOrigin.isLocalFile && (attributes & kAttributeNetworkAccess)) ? 2 : 1;
        securityContext = Security().FindOrCreateWithVersion(url, version, (attributes & kAttributeSecondEngine) != 0,
                                                             networkChoice);
    }
    if (securityContext) {
        if (loaderObject && Security().GetDomain(securityContext) != loaderObject->GetDomain())
            ScriptDomains().SetUpScriptDomain(*this, securityContext);
        // Tested before the context is attached, so a refused movie is never given to the player
        // with it.
        if (RefusesLocalLoad(securityContext)) return HeaderCheck::Stop;
        Player().SetMovieContext(*this, securityContext);
        if (loaderDisplayObject) {
            if (!secondEngineMovie) Security().SetLoaderDisplayObject(securityContext, loaderDisplayObject);
            // Cleared even when a second-engine movie did not pass it on, so it is handed over at
            // most once.
            loaderDisplayObject = nullptr;
        }
        // Runs after the step above on purpose: the requester's display object, if there is one,
        // replaces the one just set.
        if (loadOrigin.viaRequestRegistry && loadOrigin.requesterContext && !secondEngineMovie) {
            void* requesterObject = Security().GetLoaderDisplayObject(loadOrigin.requesterContext);
            if (requesterObject) Security().SetLoaderDisplayObject(securityContext, requesterObject);
        }
        if (!Player().GetFirstContext()) Player().SetFirstContext(securityContext);
    }
    fileHeaderChecked = true;
    return HeaderCheck::Done;
}

bool Movie::RefusesLocalLoad(SecurityContext* context) {
    if (!loadOrigin.viaRequestRegistry || !loadOrigin.isLocalFile || !loadOrigin.requesterContext) return false;
    MovieLoadSecurity& security = Security();
    if (!security.GetTrustFlags()) return false;
    int requesterType = security.GetSandboxType(loadOrigin.requesterContext);
    int ownType = security.GetSandboxType(context);
    // Only a mix of the two local types is refused: requester 1 with own 2 fails, while 1 with 1
    // or 3 with 1 passes.
    if (requesterType == ownType || !IsLocalSandbox(requesterType) || !IsLocalSandbox(ownType)) return false;
    if (loaderObject) {
        loaderObject->DropQueuedActions();
        loaderObject->SendError(LoaderObject::kErrorSandboxMismatch, security.GetOriginUrl(loadOrigin.requesterContext),
                                url.c_str());
    } else {
        Player().CancelLoadRequest(*this);
    }
    // Later blocks of a refused load are ignored.
    loadRefused = true;
    return true;
}

// The top five bits of the first rectangle byte give the width of its four fields. For 0x78 that
// is 15, so (5 + 60 + 7) / 8 = 9 bytes and the answer is 8 + 9 + 4 = 21. Before that byte is in,
// the answer is 9, just enough to fetch it.
int32_t Movie::MovieHeaderBytesNeeded() const {
    if (loaded <= kHeaderSize) return kHeaderSize + 1;
    int bits = data[kHeaderSize] >> 3;
    int32_t rectBytes = (5 + 4 * bits + 7) / 8;
    return kHeaderSize + rectBytes + 4;  // the rectangle, the frame rate and the frame count
}

// The tests follow the order of loading, so the earliest failure is the one named.
const char* MovieHeaderFault(const Movie& movie) {
    switch (movie.GetStatus()) {
    case Movie::kStatusOk:
        break;
    case Movie::kStatusBadHeader:
        return "is not a movie (bad file header)";
    case Movie::kStatusNoMemory:
        return "is too large to load";
    case Movie::kStatusInflateFailed:
        return "has corrupt compressed data";
    default:
        return "could not be loaded";
    }
    if (movie.GetHeaderBytesCollected() < Movie::kHeaderSize) return "ends within its 8-byte file header";
    // A stated length this short ends the file here too: the header was read from zeros.
    if (movie.GetLoaded() < movie.MovieHeaderBytesNeeded()) return "ends within its movie header";
    // The receiver reads the header together with the start of the first tag.
    if (!movie.IsMovieHeaderParsed()) return "is cut short or corrupt at its first tag";
    return nullptr;
}

void Movie::ProcessLoadedData() {
    if (!data || keepsRawBytes) return;
    if (!movieHeaderParsed && (loaded >= MovieHeaderBytesNeeded() || IsComplete())) {
        reader.Init(data.get(), kHeaderSize, totalLength);
        reader.ReadRect(&frameRect);
        uint32_t rate = reader.ReadU16();
        // The rate is in 1/256 frames per second: 3072 gives 12 frames and an interval of about
        // 83.3 ms. A zero rate takes 1 ms, which avoids dividing by zero.
        frameRate = rate / 256.0;
        frameInterval = rate == 0 ? 1.0 : 1000.0 / frameRate;
        frameCount = reader.ReadU16();
        firstTagPosition = scanPosition = reader.position;
        currentFrame = -1;
        labelPosition = 0;
        movieHeaderParsed = true;
        if (Player().IsLevelZeroMovie(*this)) {
            // The rectangle is in twentieths of a pixel, so a span of 11000 gives 550. Widening
            // first keeps the subtraction of extreme coordinates from overflowing.
            int64_t width = (int64_t(frameRect.xmax) - frameRect.xmin) / 20;
            int64_t height = (int64_t(frameRect.ymax) - frameRect.ymin) / 20;
            Shell().SetStageSize(int32_t(width), int32_t(height));
        }
    }
    if (!movieHeaderParsed) return;
    // A complete file is not scanned: the count jumps to 16000, and no data event is sent for the
    // frames that came with the last block.
    if (IsComplete()) {
        framesLoaded = kFramesComplete;
        return;
    }
    TagReader scan;
    scan.Init(data.get(), scanPosition, totalLength);
    for (;;) {
        int code = scan.ReadTagHeader(loaded);
        if (code == kTagNotArrived) break;
        if (code < 0) {
            Player().SetAbortFlag();
            break;
        }
        // The position moves only past tags that have arrived whole, so the next block resumes at
        // the first incomplete tag and no frame is counted twice.
        scanPosition = scan.position = scan.tagEnd;
        if (code == kTagCodeShowFrame) {
            framesLoaded++;
            Player().SendClipEvent(*this, kClipEventDataArrived);
        }
    }
}

void Movie::ReceiveRawBytes(const uint8_t* bytes, int32_t count) {
    // With a loader object nothing is buffered, so loaded and the script loader's progress stay
    // untouched.
    if (loaderObject) {
        loaderObject->ReceiveBlock(bytes, count);
        return;
    }
    int64_t need = int64_t(loaded) + count;
    if (need > capacity) {
        // The slack spares a reallocation for each small block: a first block of 1000 bytes gives
        // a capacity of 3049, so the next 2049 bytes fit without growing.
        int64_t grown = need + 2049;
        if (!data && (loadOrigin.loadKindFlags & kLoadKindEarlyRun) && expectedLength > 0) {
            // The extra byte (17 from version 9) that the first buffer gets lies in the
            // zeroed padding.
            int64_t first = int64_t(expectedLength * 1.2);
            // An expected length of 100000 asks for 120000 at first; the larger request wins, so a
            // block beyond the estimate still fits.
            if (first > grown) grown = first;
        }
        if (grown > int64_t(maxTotalLength)) {
            status = kStatusNoMemory;
            return;
        }
        uint8_t* block = AllocateBuffer(grown);
        if (!block) {
            status = kStatusNoMemory;
            return;
        }
        // The old bytes are copied before reset, which frees the block they lie in.
        if (loaded) std::memcpy(block, data.get(), size_t(loaded));
        data.reset(block);
        capacity = int32_t(grown);
        totalLength = capacity;
    }
    std::memcpy(data.get() + loaded, bytes, size_t(count));
    loaded += count;
    if (scriptLoader) scriptLoader->SetBytesLoaded(loaded);
}

// A byte order mark decides first and is left out of the result. Without one the text is taken as
// UTF-8, unless the security settings ask for the system code page; only then does urlDecode
// matter.
char* Movie::DecodeLoadedText(bool urlDecode) const {
    if (!data) return nullptr;
    const char* text = reinterpret_cast<const char*>(data.get());
    size_t length = size_t(loaded);
    int bom = DetectBom(text, length);
    if (bom == kEncodingUtf8 && length >= 3) return DuplicateTextN(text + 3, length - 3);
    if ((bom == kEncodingUtf16BigEndian || bom == kEncodingUtf16LittleEndian) && length >= 2)
        return NewUtf8FromEncodingN(text + 2, length - 2, bom);
    MovieLoadSecurity& security = Security();
    if (!security.ReadsLoadedTextInCodePage()) return DuplicateTextN(text, length);
    if (urlDecode) {
        std::string decoded;
        int scriptVersion = Player().GetScriptVersion();
        size_t at = 0;
        while (at < length) {
            size_t used = security.UrlDecodeToUtf8(text + at, length - at, &decoded, scriptVersion);
            // Each call reports how many bytes it used; stopping at zero prevents an endless loop,
            // and what was decoded so far is kept.
            if (used == 0) break;
            at += used;
        }
        return NewUtf8FromEncodingN(decoded.data(), decoded.size(), kEncodingSystemCodePage);
    }
    security.NoteLoadedTextInCodePage();
    return NewUtf8FromEncodingN(text, length, kEncodingSystemCodePage);
}
