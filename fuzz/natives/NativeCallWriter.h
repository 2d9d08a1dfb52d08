#pragma once
// The script of native calls that the native fuzz targets share: the input, read as a
// stream of choices, becomes first-frame actions that call natives made by VLnative or
// VLconstructor on a chosen this, as functions or constructors, with 0-6 arguments of
// every kind (numbers of any bits, texts, null, undefined, booleans, arrays, objects,
// functions, globals and the results of earlier calls).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The input as a stream of choices; 0 once it is used up.
class FuzzChoices {
public:
    FuzzChoices(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Done() const { return at >= size; }
    uint32_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Below(uint32_t n) { return Byte() % n; }
    uint64_t Bits64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        return bits;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// What a target adds to the shared choices.
struct NativeCallOptions {
    std::vector<uint32_t> ids;                // the native ids called; never empty
    std::vector<uint32_t> extraIndexes;       // method indexes beyond 0-40
    std::vector<std::string> texts;           // more texts (assembler string bodies)
    std::vector<std::string> variables;       // more names read with GetVariable
};

class NativeCallWriter {
public:
    NativeCallWriter(FuzzChoices& in, const NativeCallOptions& options) : in(in), options(options) {}

    // Result slots v0-v3 made empty, then the calls.
    std::string Program();

private:
    void Value(int depth);
    std::string ValueText();
    void Push(const std::string& items) { text += "Push " + items + "\n"; }
    void Integer(int32_t n) { Push(std::to_string(n)); }
    void LongText();
    void Array(int depth);
    void Object(int depth);
    void Text();
    void Variable();
    void NativeFunction();
    void Call();

    FuzzChoices& in;
    const NativeCallOptions& options;
    std::string text;
};
