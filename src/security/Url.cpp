/*
 * Splits URL text into kind, host, port and path, resolves relative texts against a base and turns
 * local paths into file URLs. SetRelative and SetFromPath clear the object, fill `text` and then
 * run Parse, which picks ParseNetwork or ParseLocalFile by prefix and gives local kinds to
 * DetectShare last. The kind set before Parse matters, because a text without a known scheme keeps
 * it. The free functions work on plain texts and empty their output buffer before reading the
 * input, so the input must not point into that buffer.
 */
#include "security/Url.h"

#include <cstring>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A lead byte of the system code page takes the byte after it, unless that one is
// below 0x40 (it cannot be a second byte) or the end.
size_t CharLength(const char* p) {
    // The NUL at the end is below 0x40 as well, so this one test keeps a lone lead byte from
    // stepping past the end.
    if (IsLeadByte(uint8_t(*p)) && uint8_t(p[1]) >= 0x40) return 2;
    return 1;
}

// The decimal digits at p, saturated so that a long run cannot overflow.
int32_t ParsePort(const char* p, const char* end) {
    // 64 bits hold INT32_MAX * 10 + 9, so clamping after each digit is early enough. No digits at
    // all give 0.
    int64_t value = 0;
    for (; p < end && IsDigit(*p); p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return int32_t(value);
}

const char* const kKeptUrlPrefixes[] = {"http://", "https://", "ftp://",  "file://", "mk:@MSITStore:", "Ms-its:", "mhtml:",
                                        "wmhtml:", "vnd.ms.wmhtml:", "etc:", "ms-help:", "hcp:", "msencdata:"};

// A text converted between UTF-8 and the system code page in place; kept when the
// conversion fails.
void Convert(StringBuffer& field, bool toUtf8) {
    if (field.IsEmpty()) return;
    char* converted = toUtf8 ? NewUtf8FromCodePage(field.Text(), SystemAnsiCodePage())
                             : NewCodePageTextFromUtf8(field.Text(), SystemAnsiCodePage());
    if (!converted) return;
    // The converted text is released only after Assign has read it.
    field.Assign(converted);
    FreeText(converted);
}

char* FieldText(const StringBuffer& field, int fileVersion) {
    if (field.IsEmpty()) return nullptr;
    if (HasUnicodeText(fileVersion) && !IsAsciiText(field.Text()))
        return NewCodePageTextFromUtf8(field.Text(), SystemAnsiCodePage());
    return DuplicateText(field.Text());
}

}  // namespace

void Url::Clear() {
    text.Free();
    host.Free();
    ftpHost.Free();
    path.Free();
    port = kDefaultPort;
    kind = kLocalFile;
    converted = 0;
}

void Url::Assign(const Url& other) {
    if (&other == this) return;
    text.AssignFrom(other.text);
    host.AssignFrom(other.host);
    ftpHost.AssignFrom(other.ftpHost);
    path.AssignFrom(other.path);
    port = other.port;
    kind = other.kind;
    converted = other.converted;
}

void Url::SetRelative(const char* relativeText, const Url* base, bool resolve) {
    // The base may be this Url: keep what is needed of it before clearing.
    Url copy;
    if (base == this) {
        copy.Assign(*this);
        base = &copy;
    }
    // Clear empties `text` before relativeText is read, so relativeText must not point into this
    // Url's own fields; only the base is copied beforehand.
    Clear();
    const char* relative = relativeText ? relativeText : "";
    // Set before Parse, which leaves the kind alone when no scheme matches: an unresolved "a.qvx"
    // with an http base stays kHttp, while "/a.qvx" becomes a file URL and so kLocalFile.
    if (base) kind = base->kind;
    if (base && resolve) {
        char* resolved = ResolveRelativeText(base->text.Text(), relative, base->NamesLocation());
        // When resolving fails, the Url stays empty with the base's kind, and Parse does not run.
        if (!resolved) return;
        text.Assign(resolved);
        FreeText(resolved);
    } else {
        text.Assign(relative);
    }
    Parse();
}

void Url::SetFromPath(const char* pathOrUrl, int mode) {
    // The argument must not point into this Url, since its texts are freed here before MakeFileUrl
    // reads them.
    Clear();
    MakeFileUrl(pathOrUrl, text, mode);
    Parse();
}

void Url::Parse() {
    host.Free();
    ftpHost.Free();
    path.Free();
    port = kDefaultPort;
    // An absolute local path stands where a drive path stood: it becomes a file URL.
    const char* t = text.Text();
    // A text with two leading slashes is left alone. It matches no scheme, becomes the path whole,
    // and DetectShare may then take it for a share.
    if (t[0] == '/' && t[1] != '/') {
        StringBuffer prefixed("file://");
        prefixed.Append(t);
        text = prefixed;
        // The assignment may replace the buffer that t pointed into, so t is read again.
        t = text.Text();
    }
    // The network schemes with their kinds and default ports.
    static const struct {
        const char* prefix;
        int32_t kind;
        int32_t port;
    } kSchemes[] = {{"http://", kHttp, kDefaultPort}, {"https://", kHttp, kHttpsPort}, {"rtmp://", kRtmp, kNoPort},
                    {"rtmpt://", kRtmp, kNoPort},    {"rtmps://", kRtmp, kNoPort},  {"ftp://", kFtp, kDefaultPort}};
    if (const char* rest = MatchPrefixNoCase(t, "file://")) {
        kind = kLocalFile;
        ParseLocalFile(rest);
    } else {
        const char* after = nullptr;
        for (const auto& scheme : kSchemes) {
            if ((after = MatchPrefixNoCase(t, scheme.prefix))) {
                kind = scheme.kind;
                port = scheme.port;
                ParseNetwork(after);
                break;
            }
        }
        // No known scheme: the kind stays as it was.
        if (!after) path.Assign(t);
    }
    // This also covers texts without a scheme whose kind is local; a network kind taken from the
    // base skips it.
    if (kind == kLocalFile) DetectShare();
}

void Url::ParseNetwork(const char* after) {
    const char* slash = std::strchr(after, '/');
    const char* hostEnd = slash ? slash : after + std::strlen(after);
    // Each ':' sets the port; the last one ends the host.
    const char* lastColon = nullptr;
    for (const char* p = after; p < hostEnd; p++) {
        if (*p != ':') continue;
        port = ParsePort(p + 1, hostEnd);
        lastColon = p;
    }
    host.AssignN(after, uint32_t((lastColon ? lastColon : hostEnd) - after));
    if (slash) path.Assign(slash);
    if (kind == kFtp) {
        // The host without the user part and the port.
        const char* start = after;
        // The last '@' before the path wins, so one inside the user part does not cut the host
        // short.
        for (const char* p = after; p < hostEnd; p++)
            if (*p == '@') start = p + 1;
        const char* end = start;
        while (end < hostEnd && *end != ':') end++;
        ftpHost.AssignN(start, uint32_t(end - start));
    }
}

void Url::ParseLocalFile(const char* p) {
    // An authority before the path is dropped; the path keeps its root. Two slashes
    // after the prefix lead a share name and stay.
    if (!(p[0] == '/' && p[1] == '/')) {
        // "localhost/a/b" is cut to "/a/b". A ':', '\\' or '|' met before the first '/' means
        // there is no authority, so "C:/x" stays whole, as does a text without any '/'.
        for (const char* q = p; *q; q++) {
            if (*q == ':' || *q == '\\' || *q == '|') break;
            if (*q == '/') {
                p = q;
                break;
            }
        }
    }
    while (*p) {
        size_t n = CharLength(p);
        if (n == 2) {
            path.AppendN(p, 2);
            p += 2;
            continue;
        }
        if (*p == '%') {
            int high = HexDigitValue(p[1]);
            // The second digit is read only when the first is valid, so a '%' at the end of the
            // text cannot lead past the NUL. "a%20b%zz" gives "a b".
            int low = high < 0 ? -1 : HexDigitValue(p[2]);
            // A broken escape ends the path; so does an escaped NUL, which no path holds.
            if (low < 0 || (high | low) == 0) return;
            path.AppendChar(char(high << 4 | low));
            p += 3;
            continue;
        }
        path.AppendChar(*p++);
    }
}

// Turns a local path with two leading separators into a share when its first name looks like an
// outside machine. "//files.example/a/b" gives host "files.example", path "/a/b" and kind
// kRemoteShare; "//nas/a" stays a local file with its path unchanged.
void Url::DetectShare() {
    const char* p = path.Text();
    if (path.Length() <= 2 || !IsSeparator(p[0]) || !IsSeparator(p[1])) return;
    const char* name = p;
    while (IsSeparator(*name)) name++;
    if (!*name) return;
    const char* end = name;
    bool dotted = false;
    bool nonDigit = false;
    while (*end && !IsSeparator(*end)) {
        // Steps over whole characters, because the second byte of a two-byte character can equal
        // '\\' and would end the name too early.
        size_t n = CharLength(end);
        if (*end == '.') dotted = true;
        if (!IsDigit(*end)) nonDigit = true;
        end += n;
    }
    // A bare machine name is on the local network.
    if (!dotted && nonDigit) return;
    StringBuffer shareHost(name, uint32_t(end - name));
    if (IsPrivateIpv4Address(shareHost.Text())) return;
    kind = kRemoteShare;
    // `end` points into path's own text, so the remainder is copied out before path is
    // overwritten.
    StringBuffer rest(end);
    host = shareHost;
    path = rest;
}

bool Url::NamesLocation() const {
    // Network kinds and shares count only with a host. Local kinds are judged by how the text
    // begins, so a relative text such as "a/b.qvx" names no location.
    if (kind != kLocalFile) return !host.IsEmpty();
    const char* t = text.Text();
    if (MatchPrefixNoCase(t, "file://")) return true;
    if (IsAsciiLetter(t[0]) && (t[1] == ':' || t[1] == '|')) return true;
    return IsSeparator(t[0]) && IsSeparator(t[1]);
}

char* Url::GetHostText(int fileVersion) const { return FieldText(host, fileVersion); }
char* Url::GetPathText(int fileVersion) const { return FieldText(path, fileVersion); }

void Url::ToUtf8(bool mark) {
    Convert(text, true);
    Convert(host, true);
    Convert(path, true);
    // The mark is the same for both directions: it tells that a conversion was asked for, not
    // which one. ToUtf8 and ToSystemCodePage leave it as it was when `mark` is false.
    if (mark) converted = 1;
}

void Url::ToSystemCodePage(bool mark) {
    Convert(text, false);
    Convert(host, false);
    Convert(path, false);
    if (mark) converted = 1;
}

char* ResolveRelativeText(const char* baseText, const char* relativeText, bool baseNamesLocation) {
    const char* relative = relativeText ? relativeText : "";
    // A text with two leading backslashes stands on its own, so the base is ignored.
    if (relative[0] == '\\' && relative[1] == '\\') return DuplicateText(relative);
    // Its own scheme: a ':' before the first '/' or '?'.
    for (const char* p = relative; *p && *p != '/' && *p != '?'; p++)
        if (*p == ':') return DuplicateText(relative);

    StringBuffer result(baseText ? baseText : "");
    uint32_t root = 0;
    if (const char* authority = FindSubstring(result.Text(), "//")) {
        const char* slash = std::strchr(authority + 2, '/');
        if (slash) {
            root = uint32_t(slash - result.Text()) + 1;
        } else {
            result.AppendChar('/');
            root = result.Length();
        }
    }
    if (relative[0] == '/') {
        result.Truncate(root);
        // A nonzero root already ends with '/', so the relative text gives up its own. With root 0
        // the result is empty and the slash is kept.
        if (root != 0) relative++;
    } else {
        // The base's query goes (searched from the root, so a host stays whole).
        if (const char* query = std::strchr(result.Text() + root, '?')) result.Truncate(uint32_t(query - result.Text()));
        if (baseNamesLocation) {
            const char* t = result.Text();
            const char* last = FindLastChar(t + root, '/');
            result.Truncate(last ? uint32_t(last - t) + 1 : root);
            // Only "../" at the front is resolved here; dot segments further inside are appended
            // as they stand.
            while (relative[0] == '.' && relative[1] == '.' && relative[2] == '/') {
                relative += 3;
                // One more segment with its '/', never before the root.
                uint32_t end = result.Length();
                if (end <= root) continue;
                // Starts before the folder's closing '/', or the search would stop at once and
                // remove nothing.
                uint32_t cut = end - 1;
                while (cut > root && result.Text()[cut - 1] != '/') cut--;
                result.Truncate(cut);
            }
        }
    }
    // Such a base kept its last segment, so a joining '/' may be needed: "a" and "b.qvx" give
    // "a/b.qvx".
    if (!baseNamesLocation) {
        size_t relLength = std::strlen(relative);
        bool resultEndsWithSlash = result.Length() && result.Text()[result.Length() - 1] == '/';
        bool relativeEndsWithSlash = relLength && relative[relLength - 1] == '/';
        if (result.Length() && relLength && !resultEndsWithSlash && !relativeEndsWithSlash) result.AppendChar('/');
    }
    result.Append(relative);
    return DuplicateText(result.Text());
}

void MakeFileUrl(const char* pathOrUrl, StringBuffer& out, int mode) {
    const char* text = pathOrUrl ? pathOrUrl : "";
    out.Free();
    // A text that already carries one of these prefixes is copied unchanged, whatever the mode.
    for (const char* prefix : kKeptUrlPrefixes) {
        if (MatchPrefixNoCase(text, prefix)) {
            out.Assign(text);
            return;
        }
    }
    // "file://" and the path with its root: "/a" gives "file:///a", "//host/x" a share.
    out.Assign("file://");
    if (text[0] != '/') out.AppendChar('/');
    for (const char* p = text; *p;) {
        size_t n = CharLength(p);
        // Two-byte characters are copied whole in either mode. In mode 1 '%' itself is escaped, so
        // a literal "%20" in a file name survives the decoding in ParseLocalFile; in other modes
        // it would come back as a space.
        if (n == 2 || mode != 1) {
            out.AppendN(p, uint32_t(n));
            p += n;
            continue;
        }
        char c = *p++;
        if (IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '/' || uint8_t(c) >= 0x80)
            out.AppendChar(c);
        else
            out.AppendChar('%'), out.AppendHexByte(uint8_t(c));
    }
}

bool ToCanonicalLocalPath(const char* urlText, StringBuffer& out, bool lowerCase, bool decodeEscapes) {
    out.Free();
    if (!urlText || !*urlText) return false;
    const char* p = urlText;
    // Only a file URL loses its authority and has escapes decoded; in a plain path '%' is an
    // ordinary character.
    bool fileUrl = false;
    if (const char* rest = MatchPrefixNoCase(p, "file://")) {
        fileUrl = true;
        p = rest;
        // An authority up to the path's root is dropped.
        if (p[0] != '/') {
            for (const char* q = p; *q; q++) {
                if (*q == ':' || *q == '|') break;
                if (*q == '/') {
                    p = q;
                    break;
                }
            }
        }
    }
    for (; *p; p++) {
        char c = *p;
        if (fileUrl && decodeEscapes && c == '%') {
            int high = HexDigitValue(p[1]);
            int low = high < 0 ? -1 : HexDigitValue(p[2]);
            // Unlike in ParseLocalFile, a broken escape or "%00" does not end the path but stays
            // as written.
            if (low >= 0 && (high | low) != 0) {
                c = char(high << 4 | low);
                // Two steps here and one from the loop pass the whole escape.
                p += 2;
            }
        }
        // Folding comes after decoding, so "%41" and "A" both end as "a" when lowerCase is set.
        out.AppendChar(lowerCase ? char(FoldLower(uint8_t(c))) : c);
    }
    // One closing '/' is dropped so that a folder compares equal with and without it; "/" alone
    // stays.
    if (out.Length() > 1 && out.Text()[out.Length() - 1] == '/') out.Truncate(out.Length() - 1);
    return true;
}

void DecodeDotAndSlashEscapes(const char* text, StringBuffer& out) {
    out.Free();
    if (!text) return;
    // A single pass that never reads its own output: "%2e%2E%2fa" gives "../a", but "%252e" stays
    // as it is.
    for (const char* p = text; *p;) {
        if (p[0] == '%' && p[1] == '2' && (p[2] == 'e' || p[2] == 'E')) {
            out.AppendChar('.');
            p += 3;
        } else if (p[0] == '%' && p[1] == '2' && (p[2] == 'f' || p[2] == 'F')) {
            out.AppendChar('/');
            p += 3;
        } else {
            out.AppendChar(*p++);
        }
    }
}

namespace {

// Length of one dot at p in any of its written forms, or 0.
size_t DotLength(const char* p) {
    if (*p == '.') return 1;
    if (CompareNoCaseN(p, "%2e", 3) == 0) return 3;
    if (CompareNoCaseN(p, "%u002e", 6) == 0) return 6;
    // The bytes C0 AE are the overlong UTF-8 form of '.'.
    if (CompareNoCaseN(p, "%c0%ae", 6) == 0) return 6;
    return 0;
}

bool EndsSegment(char c, bool stopAtQuery) { return c == 0 || IsSeparator(c) || (stopAtQuery && c == '?'); }

// 1 for a "." segment, 2 for "..", 0 for any other.
int DotSegment(const char* p, bool stopAtQuery) {
    // The two dots may be written differently, so ".%2e" is a ".." segment. "..." is not, because
    // its second dot is not followed by the end of the segment.
    size_t first = DotLength(p);
    if (!first) return 0;
    if (EndsSegment(p[first], stopAtQuery)) return 1;
    size_t second = DotLength(p + first);
    if (second && EndsSegment(p[first + second], stopAtQuery)) return 2;
    return 0;
}

}  // namespace

bool PathClimbsAboveRoot(const char* text, bool stopAtQuery) {
    if (!text) return false;
    const char* p = text;
    // A URL's path starts after its host.
    if (const char* scheme = FindSubstring(text, "://")) {
        p = scheme + 3;
        while (*p && !IsSeparator(*p) && !(stopAtQuery && *p == '?')) p++;
    }
    int32_t depth = 0;
    while (*p && !(stopAtQuery && *p == '?')) {
        // Runs of separators add no depth, so "a//../.." climbs just as "a/../.." does.
        if (IsSeparator(*p)) {
            p++;
            continue;
        }
        int dots = DotSegment(p, stopAtQuery);
        // Returns at the first step below the start, even if later segments go down again:
        // "a/../b" runs 1, 0, 1 and passes, while "a/../../b" runs 1, 0, -1 and is reported.
        if (dots == 2 && --depth < 0) return true;
        if (dots == 0) depth++;
        while (!EndsSegment(*p, stopAtQuery)) p++;
    }
    return false;
}

bool NormalizeUrlPath(const char* text, StringBuffer& out) {
    out.Free();
    const char* scheme = text ? FindSubstring(text, "://") : nullptr;
    if (!scheme) return false;
    const char* start = scheme + 3;
    const char* query = std::strchr(start, '?');
    const char* end = query ? query : start + std::strlen(start);
    // The host is the first segment; the kept segments follow it.
    struct Segment {
        const char* at;
        uint32_t length;
    };
    Segment kept[kMaxNormalizedSegments];
    int count = 0;
    int seen = 0;
    bool trailingSlash = false;
    // p may equal end: after a closing '/' this adds an empty last segment, which brings the slash
    // back when the segments are joined.
    for (const char* p = start; p <= end;) {
        const char* slash = p;
        while (slash < end && *slash != '/') slash++;
        // Counts dropped segments and the host too. As count never exceeds seen, this also keeps
        // `kept` from overflowing.
        if (++seen > kMaxNormalizedSegments) return false;
        uint32_t length = uint32_t(slash - p);
        bool isDot = length == 1 && p[0] == '.';
        bool isDotDot = length == 2 && p[0] == '.' && p[1] == '.';
        trailingSlash = false;
        if (seen > 1 && (isDot || isDotDot)) {
            if (isDotDot && count > 1) count--;
            trailingSlash = slash == end;  // "a/." and "a/.." name a folder
        } else {
            kept[count++] = Segment{p, length};
        }
        if (slash == end) break;
        p = slash + 1;
    }
    // Nothing is written before this point, so a refusal above leaves the result empty.
    out.AppendN(text, uint32_t(start - text));
    for (int i = 0; i < count; i++) {
        if (i) out.AppendChar('/');
        out.AppendN(kept[i].at, kept[i].length);
    }
    if (trailingSlash) out.AppendChar('/');
    if (query) out.Append(query);
    return true;
}

bool IsPrivateIpv4Address(const char* host) {
    if (!host) return false;
    int32_t parts[4];
    const char* p = host;
    for (int i = 0; i < 4; i++) {
        if (!IsDigit(*p)) return false;
        int32_t value = 0;
        int digits = 0;
        while (IsDigit(*p)) {
            value = value * 10 + (*p++ - '0');
            // At most three digits a part, read as decimal even with leading zeros, so "010"
            // counts as 10.
            if (++digits > 3) return false;
        }
        if (value > 255) return false;
        parts[i] = value;
        if (i < 3 && *p++ != '.') return false;
    }
    // The text must end after the fourth part; an address followed by a port or a path is not
    // matched.
    if (*p) return false;
    return parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
           (parts[0] == 192 && parts[1] == 168);
}
