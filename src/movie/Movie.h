#pragma once
// A QVX movie: its bytes as they arrive, its header, and the counters of what has
// arrived (bytes of the uncompressed file, complete frames). A Movie is the Timeline of
// a level or a loaded movie.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileVersion.h"
#include "foundation/Rect.h"
#include "movie/ActionFifo.h"
#include "movie/Definition.h"
#include "movie/MovieInflater.h"
#include "movie/Timeline.h"

class LoaderObject;
class MovieLoadSecurity;
class MoviePlayerHooks;
class MovieSoundHooks;
class MovieTextHooks;
class MovieVideoHooks;
class ScriptDomainSetup;
class StringKeyHashTable;
class ScriptLoader;
class SecurityContext;
class StandalonePlayerHooks;

// The services a movie reaches while it loads; any left null take inert defaults.
struct MovieServices {
    MoviePlayerHooks* player = nullptr;
    StandalonePlayerHooks* shell = nullptr;
    MovieLoadSecurity* security = nullptr;
    ScriptDomainSetup* scriptDomains = nullptr;
    MovieSoundHooks* sound = nullptr;
    MovieTextHooks* text = nullptr;
    MovieVideoHooks* video = nullptr;
};

// Where a load came from, as the loader tells the movie when it sets the load up.
struct MovieLoadOrigin {
    uint32_t loadKindFlags = 0;
    bool isLocalFile = false;
    bool viaRequestRegistry = false;
    SecurityContext* requesterContext = nullptr;  // the requesting movie's context
};

// A handle that outlives its movie: the movie is null once it went away.
struct MovieLifeHandle {
    Movie* movie = nullptr;
    int32_t count = 0;
    // Lowers the count; the handle is freed at 0.
    static void Release(MovieLifeHandle* handle);
};

struct ExportNameCache {
    const char* name = nullptr;
    Definition* record = nullptr;
};

// Whether loaded content looks like a movie (or XML) by its first bytes, in any case.
bool SniffMovieData(const uint8_t* bytes, int32_t length);

class Movie : public Timeline {
public:
    static constexpr int16_t kStatusOk = 0;
    static constexpr int16_t kStatusBadHeader = -1;
    static constexpr int16_t kStatusNoMemory = -2;
    static constexpr int16_t kStatusInflateFailed = -4;

    static constexpr int32_t kHeaderSize = 8;
    static constexpr int32_t kFramesComplete = 16000;  // frames loaded once the whole file is in
    static constexpr uint32_t kDefaultMaxTotalLength = 512u << 20;
    // Zero bytes kept behind the file, so that no look-ahead leaves the buffer; more than
    // the spare byte (or 17) that the buffers were given.
    static constexpr int32_t kBufferPadding = 32;
    // Bytes after which the first-time decisions are made without the whole file.
    static constexpr int32_t kFileHeaderCheckBytes = 35;

    static constexpr uint32_t kAttributeNetworkAccess = 0x1;
    static constexpr uint32_t kAttributeSecondEngine = 0x8;
    static constexpr uint32_t kClipEventDataArrived = 0x100;

    static constexpr int32_t kReservedDepthLow = 0x7efffffd;
    static constexpr int32_t kReservedDepthHigh = 0x7effffff;
    static constexpr int32_t kReservedDepthOther = 0x3e7f;
    static constexpr uint32_t kLoadKindsWithOwnContext = 2 | 4 | 8 | 16 | 32;
    static constexpr uint32_t kLoadKindEarlyRun = 0x800;

    explicit Movie(const MovieServices& services = MovieServices());
    ~Movie() override;

    // Takes the next block of the file; the outcome is in the status and the counters.
    void ReceiveData(const void* bytes, int32_t count);
    // Parses the movie header once its bytes are in and counts the complete frames.
    void ProcessLoadedData();
    void SetExpectedLength(int32_t length);
    void NotifyStreamClosed();
    // The buffered bytes as a new UTF-8 text (FreeText), or null without a buffer.
    char* DecodeLoadedText(bool urlDecode) const;
    // Whether the movie's second-engine code must not run.
    bool MustStayFirstEngine() const;

    // Setting up a load.
    void SetMaxTotalLength(uint32_t cap);
    uint32_t GetMaxTotalLength() const { return maxTotalLength; }
    void SetUrl(const std::string& text) { url = text; }
    void SetLevelDepth(int32_t depth) { levelDepth = depth; }
    void SetLoadOrigin(const MovieLoadOrigin& origin) { loadOrigin = origin; }
    const MovieLoadOrigin& GetLoadOrigin() const { return loadOrigin; }
    // Content kept as bytes for a loader rather than played as a movie.
    void SetKeepsRawBytes(bool raw) { keepsRawBytes = raw; }
    void SetLoaderObject(LoaderObject* loader) { loaderObject = loader; }
    // Takes ownership; a previous loader is deleted and the told flag cleared.
    void SetScriptLoader(ScriptLoader* loader);
    void SetLoaderDisplayObject(void* displayObject) { loaderDisplayObject = displayObject; }
    // A movie its loader owns: no level or player list holds it.
    void SetLoaderOwned(bool owned) { loaderOwned = owned; }
    bool IsLoaderOwned() const { return loaderOwned; }
    void SetSecurityContext(SecurityContext* context) { securityContext = context; }
    // The version reported while the header is not in (the parent movie's, 9 without).
    void SetInheritedVersion(int32_t v) { inheritedVersion = v; }

    // What has arrived.
    // Whether a further block can still change the movie: not once the status left 0,
    // the load was refused or the whole file (a compressed body's end) is in.
    bool TakesMoreData() const;
    int16_t GetStatus() const { return status; }
    int32_t GetVersion() const { return version ? version : inheritedVersion; }
    int32_t GetFileVersion() const { return version; }
    int32_t GetTotalLength() const { return totalLength; }
    int32_t GetLoaded() const { return loaded; }
    int32_t GetFramesLoaded() const { return framesLoaded; }
    int32_t GetHeaderBytesCollected() const { return headerCollected; }
    const uint8_t* GetHeaderBytes() const { return headerBytes; }
    bool IsCompressed() const { return headerCollected >= 1 && headerBytes[0] == 'C'; }
    bool IsFileHeaderChecked() const { return fileHeaderChecked; }
    bool IsMovieHeaderParsed() const { return movieHeaderParsed; }
    // The bytes up to the end of the movie header, as far as those present tell.
    int32_t MovieHeaderBytesNeeded() const;
    const Rect& GetFrameRect() const { return frameRect; }
    double GetFrameRate() const { return frameRate; }
    double GetFrameInterval() const { return frameInterval; }
    int32_t GetFrameCount() const { return frameCount; }
    int32_t GetFirstTagPosition() const { return firstTagPosition; }
    uint32_t GetAttributes() const { return attributes; }
    bool IsSecondEngineMovie() const { return secondEngineMovie; }
    bool IsStreamClosed() const { return streamClosed; }
    // A local load refused by the sandbox rules; later blocks are ignored.
    bool IsLoadRefused() const { return loadRefused; }
    int32_t GetExpectedLength() const { return expectedLength; }
    // The uncompressed file (its first byte always 'X'), GetLoaded() bytes of it present.
    const uint8_t* GetData() const { return data.get(); }
    const std::string& GetUrl() const { return url; }
    std::string& Url() { return url; }
    int32_t GetLevelDepth() const { return levelDepth; }
    SecurityContext* GetSecurityContext() const { return securityContext; }
    void* GetLoaderDisplayObject() const { return loaderDisplayObject; }
    uint32_t GetLoadKindFlags() const { return loadOrigin.loadKindFlags; }
    bool loaderTold = false;  // "onLoadInit" delivered

    MoviePlayerHooks& Player() const;
    MovieSoundHooks& Sound() const;
    void SetSoundHooks(MovieSoundHooks* sound) { services.sound = sound; }
    MovieTextHooks& Text() const;
    void SetTextHooks(MovieTextHooks* text) { services.text = text; }
    MovieVideoHooks& Video() const;

    // The character dictionary: 128 chains by id & 0x7f, newest first.
    static constexpr int kBucketCount = 128;
    // The record with that id; an import placeholder is followed to what it resolved
    // to (null while it has not).
    Definition* FindDefinition(uint16_t id) const;
    // Null when the id is taken or memory runs out.
    Definition* CreateDefinition(uint16_t id);
    // freeNow deletes the records; otherwise they are retired (objects may still show
    // them) and freed with the movie's content.
    void RemoveDefinition(uint16_t id, bool freeNow);
    // Every record of the chains and of the retired list.
    template <typename F>
    void ForEachDefinition(F f) const {
        for (Definition* head : buckets)
            for (Definition* d = head; d; d = d->chainNext) f(d);
        for (Definition* d = retired; d; d = d->chainNext) f(d);
    }
    Definition* LookupExportName(const char* name) const;
    // Gives the record the linkage name; a record that held it before loses it.
    void SetExportName(Definition* record, const char* name);
    // The font registered under the style-prefixed name key, or null.
    Definition* FindFontByKey(const char* key) const;
    // The first font registered under a key keeps it.
    void AddFontName(const char* key, Definition* font);
    bool UsesVersion8Rules() const { return GetVersion() > 7; }
    // The cached answer of LookupExportName for a {name, record} pair.
    Definition* LookupExportNameCached(ExportNameCache& cache) const;
    // The shared handle {movie, count} through which holders learn that the movie went
    // away; made on first use with count 1.
    MovieLifeHandle* GetLifeHandle();

    // Empties the dictionary and tables and puts the timeline before its first tag.
    void ReleaseContent();
    // Empties the movie so that it can be loaded again.
    void ClearContent();

    // Imports: the tag dispatcher waits while an import is pending.
    bool AreImportsResolved();
    void RequestImportSource(Movie* source);
    // The answer of a pending security check (RequestImportPermission gave -1).
    void CompleteImportCheck(Movie* source, bool allowed);
    void ResolveImportTag(Movie* source, bool allowed);
    void BeginImport(int32_t sourceLevel, int32_t entryPosition, int32_t tagEnd);
    int32_t GetImportSourceLevel() const { return importSourceLevel; }
    bool HasStarted() const { return started; }
    void MarkStarted() { started = true; }
    // The movies this one imported characters from, each once, in the order they came
    // (MovieImports.cpp); a movie that went away is passed over.
    bool HasImportedFrom(const Movie* source) const;
    void AddImportSource(Movie* source);
    template <typename F>
    void ForEachImportSource(F f) const {
        for (MovieLifeHandle* handle : importSources)
            if (handle->movie) f(handle->movie);
    }
    void ReleaseImportSources();
    // The four held action lists (init, construct, frame, priority) of a pending import.
    ActionFifo heldActions[4];

    // The filter list of the clip this movie was loaded into, copied: the replaced
    // clip's bytes may go with it.
    std::vector<uint8_t> keptFilters;

    // The shared JPEG tables tag, kept for the bitmap decoder.
    const uint8_t* jpegTables = nullptr;
    int32_t jpegTablesLength = 0;
    // Bitmap characters (BitmapCharacter.cpp): the tables tag is kept only when it reads
    // as tables, so a later one is tried after a bad one; decoded pixels that no paint
    // holds are freed to make room.
    void LoadJpegTables(const uint8_t* tagData, int32_t length);
    void FreeDecodedBitmaps();
    // The budget its decoded bitmaps share: the player's, or for a movie no player holds
    // one of its own; null only when memory ran out.
    DecodedBitmapBudget* BitmapBudget();

private:
    StandalonePlayerHooks& Shell() const;
    MovieLoadSecurity& Security() const;
    ScriptDomainSetup& ScriptDomains() const;
    void FreeDefinitions();
    void CreateTables();

    void ReceiveRawBytes(const uint8_t* bytes, int32_t count);
    // False when the header ended the load.
    bool CompleteHeader();
    void AppendBody(const uint8_t* bytes, int32_t count);
    enum class HeaderCheck { Wait, Stop, Done };
    HeaderCheck CheckFileHeader();
    bool RefusesLocalLoad(SecurityContext* context);
    bool IsComplete() const { return totalLength >= 0 && loaded >= totalLength; }

    MovieServices services;
    MovieLoadOrigin loadOrigin;
    uint32_t maxTotalLength = kDefaultMaxTotalLength;

    uint8_t headerBytes[kHeaderSize] = {};
    int32_t headerCollected = 0;
    int32_t totalLength = -1;
    int32_t version = 0;
    int32_t inheritedVersion = kNewestFileVersion;
    bool version7OrLater = false;
    std::unique_ptr<MovieInflater> inflater;
    std::unique_ptr<uint8_t[]> data;
    int32_t capacity = 0;
    int32_t loaded = 0;
    bool fileHeaderChecked = false;
    bool movieHeaderParsed = false;
    bool loadRefused = false;
    Rect frameRect;
    double frameRate = 0;
    double frameInterval = 0;
    int32_t scanPosition = 0;
    int32_t framesLoaded = 0;
    uint32_t attributes = 0;
    bool secondEngineMovie = false;
    bool streamClosed = false;
    int32_t expectedLength = -1;
    int32_t levelDepth = 0;
    bool keepsRawBytes = false;
    bool loaderOwned = false;

    LoaderObject* loaderObject = nullptr;
    std::unique_ptr<ScriptLoader> scriptLoader;
    int32_t loadFormat = 0;
    void* loaderDisplayObject = nullptr;
    SecurityContext* securityContext = nullptr;
    std::string url;

    Definition* buckets[kBucketCount] = {};
    Definition* retired = nullptr;
    std::unique_ptr<StringKeyHashTable> exportTable;
    std::unique_ptr<StringKeyHashTable> fontNames;
    int32_t importSourceLevel = -1;
    int32_t importEntryPosition = 0;
    int32_t importTagEnd = 0;
    bool importCheckPending = false;
    bool started = false;
    MovieLifeHandle* lifeHandle = nullptr;
    std::vector<MovieLifeHandle*> importSources;
    std::unique_ptr<DecodedBitmapBudget> ownBitmapBudget;
};

// Why the bytes a movie received hold no whole movie header, as words for a message
// ("ends within its movie header"); null when they hold one.
const char* MovieHeaderFault(const Movie& movie);
