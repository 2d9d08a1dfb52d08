#pragma once
// What the movie data receiver asks of the security and loading subsystem: the security
// context of a movie, the sandbox rules of local loads, and the variables that loaders
// set on a movie. The inert defaults give no context, refuse nothing and set nothing.

#include <cstddef>
#include <cstdint>
#include <string>

class Movie;
class SecurityContext;

class MovieLoadSecurity {
public:
    virtual ~MovieLoadSecurity() = default;

    // The one inert instance, for a movie that is given none.
    static MovieLoadSecurity inert;

    // SecurityContextTable::FindOrCreateWithVersion: networkChoice is 2 for a local movie
    // that asks for network access, else 1.
    virtual SecurityContext* FindOrCreateWithVersion(const std::string& url, int32_t version, bool secondEngine,
                                                     int networkChoice) {
        (void)url;
        (void)version;
        (void)secondEngine;
        (void)networkChoice;
        return nullptr;
    }
    // SecurityContext::GetDomain: compared for identity only.
    virtual const void* GetDomain(SecurityContext* context) {
        (void)context;
        return nullptr;
    }
    // SecurityContext::GetSandboxType: 0 remote, 1 local with file, 2 local with network,
    // 3 local trusted.
    virtual int GetSandboxType(SecurityContext* context) {
        (void)context;
        return 0;
    }
    virtual const char* GetOriginUrl(SecurityContext* context) {
        (void)context;
        return "";
    }
    // SecurityContext::SetLoaderDisplayObject, and the one a context holds.
    virtual void SetLoaderDisplayObject(SecurityContext* context, void* displayObject) {
        (void)context;
        (void)displayObject;
    }
    virtual void* GetLoaderDisplayObject(SecurityContext* context) {
        (void)context;
        return nullptr;
    }
    // CoreGlobals::GetTrustFlags: the switch that keeps local sandboxes apart.
    virtual bool GetTrustFlags() { return false; }
    // The player refuses to load first-engine movies into second-engine loaders.
    virtual bool RefusesMixedContent() { return false; }
    // The player's option to read loaded text in the system code page, and the note
    // that it was used.
    virtual bool ReadsLoadedTextInCodePage() { return false; }
    virtual void NoteLoadedTextInCodePage() {}

    // ReencodeMovieUrl: the movie's URL text moves between the system code page
    // (versions up to 5) and UTF-8 (6 and later).
    virtual void ReencodeMovieUrl(Movie& movie, bool toUtf8) {
        (void)movie;
        (void)toUtf8;
    }
    // SetQueryStringVariables: the variables after the '?' of the URL on the movie's
    // script object, inside its security scope.
    virtual void SetQueryStringVariables(Movie& movie, const std::string& url, int32_t version) {
        (void)movie;
        (void)url;
        (void)version;
    }
    // The player's start-up variables on the level-0 movie's root clip.
    virtual void SetStartupVariables(Movie& movie, const std::string& variables, bool useCodePage) {
        (void)movie;
        (void)variables;
        (void)useCodePage;
    }
    // UrlDecodeToUtf8: decodes the next piece of text (its %XX escapes) onto out and
    // returns how many bytes it took; the default takes the rest as it is.
    virtual size_t UrlDecodeToUtf8(const char* text, size_t length, std::string* out, int scriptVersion) {
        (void)scriptVersion;
        out->append(text, length);
        return length;
    }
};

inline MovieLoadSecurity MovieLoadSecurity::inert;
