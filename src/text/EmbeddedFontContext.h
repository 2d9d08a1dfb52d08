#pragma once
// The embedded-font side of a field's FontContext: formats find a font of the movie by
// name and style and measure with its layout tables, in twips.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "movie/FontRecord.h"
#include "text/FontContext.h"

class Movie;

class EmbeddedFontContext : public FontContext {
public:
    explicit EmbeddedFontContext(const Movie* movie) : movie(movie) {}

    void GetMetrics(const TextStyle& format, int fileVersion, int32_t* ascent, int32_t* descent) override;
    int32_t MeasureRun(const TextStyle& format, const uint16_t* units, int32_t count, int fileVersion) override;
    bool IsSmallText(const TextStyle& format) override;
    // A format without a font of the movie is not known to lack anything.
    bool HasGlyph(const TextStyle& format, uint16_t unit) override;

    // The font a format measures with: only fonts with layout data; null when the
    // movie has none of that name and style.
    const FontRecord* Resolve(const TextStyle& format, int fileVersion);

private:
    const Movie* movie;
    std::map<std::pair<std::string, uint32_t>, std::unique_ptr<FontRecord>> fonts;
};
