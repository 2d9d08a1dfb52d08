#pragma once
// Running the developer tools from tests and reading back the pictures they write.

#include <cstdint>
#include <string>
#include <vector>

// A PNG of 8-bit RGBA rows without filters, as the render tool writes them; each pixel
// as 0xRRGGBB (the stage is opaque). False for anything else.
bool ReadToolPng(const std::string& path, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);

// Runs the shell command (its errors discarded); answers its exit status (-1 when it
// did not exit) and appends what it printed to `out`.
int RunTool(const std::string& command, std::string* out = nullptr);
// The same, with what it printed on its error stream appended to `errors`.
int RunToolWithErrors(const std::string& command, std::string* out, std::string* errors);
