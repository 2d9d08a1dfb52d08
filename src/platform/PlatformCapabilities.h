#pragma once
// What the platform tells movies about the machine: the values of the capabilities
// object and, from the same values, its part of the capabilities query text.

#include <cstdint>
#include <string>

struct PlatformCapabilities {
    std::string manufacturer;
    int32_t screenResolutionX = 0;
    int32_t screenResolutionY = 0;
    int32_t screenDpi = 72;
    std::string screenColor = "color";
    double pixelAspectRatio = 1;
    std::string os;
    std::string language;
    bool hasIme = false;
};
