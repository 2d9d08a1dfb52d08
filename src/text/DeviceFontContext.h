#pragma once
// The device-font side of a field's FontContext: formats become faces of this
// computer's fonts at the field's device scale; measures are in device pixels.

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/DeviceFont.h"
#include "text/FontContext.h"

class TextFieldEngine;

class DeviceFontContext : public FontContext {
public:
    explicit DeviceFontContext(const TextFieldEngine& field) : field(field) {}

    void GetMetrics(const TextStyle& format, int fileVersion, int32_t* ascent, int32_t* descent) override;
    int32_t MeasureRun(const TextStyle& format, const uint16_t* units, int32_t count, int fileVersion) override;

    // The face a format draws with; null when no font can be had.
    DeviceFace* FaceFor(const TextStyle& format, int fileVersion);
    // How many faces were made, for the cache's tests.
    int FacesMade() const { return facesMade; }

private:
    const TextFieldEngine& field;
    using Key = std::tuple<std::string, bool, bool, int32_t>;
    std::map<Key, std::unique_ptr<DeviceFace>> faces;
    int facesMade = 0;
};
