#pragma once
// MP3 data with tags for the sound class's tests: a version 2.3 tag with a title, an
// artist and two comments, then bytes that stand for audio, then a version 1 block.
#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> TaggedMp3() {
    auto frame = [](const std::string& id, const std::string& payload) {
        std::string f = id;
        f += std::string{0, 0, 0, static_cast<char>(payload.size()), 0, 0};
        return f + payload;
    };
    std::string body = frame("TIT2", std::string("\0Title", 6)) + frame("TPE1", std::string("\0Band", 5)) +
                       frame("COMM", std::string("\0eng\0one", 8)) + frame("COMM", std::string("\0eng\0two", 8));
    std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00", 9) + static_cast<char>(body.size()) + body;
    std::string v1(128, '\0');
    v1.replace(0, 3, "TAG");
    v1.replace(3, 6, "OldSng");
    v1.replace(93, 4, "1987");
    v1[126] = 4;
    return Bytes(tag + std::string(400, '\x55') + v1);
}

}  // namespace sound_test
