#include "text/DeviceFontContext.h"

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"
#include "text/TextField.h"

namespace {

// The family used when no name of a format is installed, by the field's language.
const char* FallbackFamily(uint8_t languageCode) {
    switch (languageCode) {
        case 2:
        case 4:
        case 5: return "MS UI Gothic";
        case 3: return "Batang";
        default: return "Times New Roman";
    }
}

// Font names below file version 6 are in the system code page.
std::string NameAsUtf8(const TextStyle& format, int fileVersion) {
    if (fileVersion >= 6) return format.fontName;
    char* utf8 = NewUtf8FromCodePage(format.legacyFontName.c_str(), SystemAnsiCodePage());
    std::string name = utf8 ? utf8 : format.legacyFontName;
    FreeText(utf8);
    return name;
}

// A field keeps at most this many faces; a movie of many sizes starts over.
constexpr size_t kMaxFaces = 32;

}  // namespace

DeviceFace* DeviceFontContext::FaceFor(const TextStyle& format, int fileVersion) {
    int32_t pixels = field.ScaleToDevice(format.SizeMagnitude(), true);
    if (pixels <= 0) pixels = 1;
    Key key{NameAsUtf8(format, fileVersion), (format.flags & TextStyle::kBold) != 0,
            (format.flags & TextStyle::kItalic) != 0, pixels};
    auto it = faces.find(key);
    if (it != faces.end()) return it->second.get();
    if (faces.size() >= kMaxFaces) faces.clear();
    DeviceFontRequest request;
    request.names = std::get<0>(key);
    request.fallback = FallbackFamily(field.GetLanguageCode());
    request.bold = std::get<1>(key);
    request.italic = std::get<2>(key);
    request.pixelHeight = pixels;
    std::unique_ptr<DeviceFace> face = DeviceFace::Create(request);
    ++facesMade;
    DeviceFace* result = face.get();
    faces.emplace(key, std::move(face));
    return result;
}

void DeviceFontContext::GetMetrics(const TextStyle& format, int fileVersion, int32_t* ascent, int32_t* descent) {
    DeviceFace* face = FaceFor(format, fileVersion);
    *ascent = face ? face->Ascent() : 0;
    *descent = face ? face->Descent() : 0;
}

int32_t DeviceFontContext::MeasureRun(const TextStyle& format, const uint16_t* units, int32_t count, int fileVersion) {
    DeviceFace* face = FaceFor(format, fileVersion);
    return face ? face->Measure(units, count) : 0;
}
