#pragma once
// The player's parsed form of a URL: the canonical text, the host, the path (for local
// files the POSIX path), the port and a kind that tells local files from network URLs;
// the resolution of relative texts against a base; and the conversions between local
// paths and "file:///" URLs.
//
// Local paths are POSIX paths: "/" is the separator, and an absolute path stands where
// a drive path stood, so "/movies/a.qvx" and "file:///movies/a.qvx" name the same file.

#include <cstdint>

#include "foundation/StringBuffer.h"

class Url {
public:
    enum Kind : int32_t {
        kHttp = 0,         // http: and https:
        kFtp = 1,
        kLocalFile = 2,    // also any text without a known scheme
        kRtmp = 3,         // rtmp:, rtmpt:, rtmps:
        kRemoteShare = 4,  // a file on another machine's share
    };
    static constexpr int32_t kDefaultPort = 80;
    static constexpr int32_t kHttpsPort = 443;
    static constexpr int32_t kNoPort = -1;

    Url() = default;
    Url(const Url& other) { Assign(other); }
    Url& operator=(const Url& other) {
        Assign(other);
        return *this;
    }
    ~Url() = default;

    // All texts empty, port 80, kind 2, not converted.
    void Clear();
    void Assign(const Url& other);
    // Parses the text, resolved against the base when `resolve` is set; the base (which
    // may be this Url itself) also gives the kind of a text without a known scheme.
    void SetRelative(const char* relativeText, const Url* base, bool resolve);
    // A "file:///" URL of a local path (URLs with a known scheme are kept as they are).
    void SetFromPath(const char* pathOrUrl, int mode);

    // Whether the URL names a place the sandbox rules must judge.
    bool NamesLocation() const;
    // The host that domain decisions show: the FTP host without its user part.
    const StringBuffer& GetHostName() const { return kind == kFtp ? ftpHost : host; }
    // New texts (FreeText), null for an empty field: UTF-8, or for file versions 6 and
    // later the system code page when the text is not plain ASCII.
    char* GetHostText(int fileVersion) const;
    char* GetPathText(int fileVersion) const;
    // Converts text, host and path in place; `mark` sets `converted`.
    void ToUtf8(bool mark);
    void ToSystemCodePage(bool mark);

    bool IsEmpty() const { return text.IsEmpty(); }
    const char* Text() const { return text.Text(); }

    StringBuffer text;
    StringBuffer host;
    StringBuffer ftpHost;
    StringBuffer path;
    int32_t port = kDefaultPort;
    int32_t kind = kLocalFile;
    uint8_t converted = 0;

private:
    void Parse();
    void ParseNetwork(const char* afterScheme);
    void ParseLocalFile(const char* afterScheme);
    void DetectShare();
};

// The relative text resolved against the base text (null: none); a new text
// (FreeText), null when memory runs out.
char* ResolveRelativeText(const char* baseText, const char* relativeText, bool baseNamesLocation);
// mode 1 escapes what a URL cannot hold; other modes copy the path's bytes.
void MakeFileUrl(const char* pathOrUrl, StringBuffer& out, int mode);
// The canonical local form trust entries are compared in; false for an empty text.
bool ToCanonicalLocalPath(const char* urlText, StringBuffer& out, bool lowerCase, bool decodeEscapes);
// %2e and %2f (either case) turned into '.' and '/'.
void DecodeDotAndSlashEscapes(const char* text, StringBuffer& out);
// Whether "." and ".." segments (a dot also written %2e, %u002e or %c0%ae) climb above
// the start of the path (after the host for a text with "://").
bool PathClimbsAboveRoot(const char* text, bool stopAtQuery);
// The text with "." and ".." segments after "://" removed (the query is left alone);
// false and an empty result without "://" or with more than 99 segments.
bool NormalizeUrlPath(const char* text, StringBuffer& out);
static constexpr int kMaxNormalizedSegments = 99;
// A dotted IPv4 address in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool IsPrivateIpv4Address(const char* host);
