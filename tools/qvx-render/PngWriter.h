#pragma once
// Writes 8-bit RGBA rows as a PNG file (one zlib stream, filter 0 on every row).

#include <cstdint>
#include <string>
#include <vector>

bool WritePngRgba(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba);
