#pragma once
// Growable 8-bit text on the general heap: {data, length, capacity}, all zero when empty.
// While data is not null a NUL follows the text.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// One property of a script object as the query writer sees it; the player supplies them.
struct QueryProperty {
    static constexpr uint32_t kNotEnumerable = 1;  // the script objects' don't-enumerate bit

    const char* name;
    uint32_t attributes;
    const char* valueText;  // the value as text, null to skip it
};

class QueryPropertySource {
public:
    virtual ~QueryPropertySource() = default;
    // The next property in table order; false at the end.
    virtual bool Next(QueryProperty* out) = 0;
};

class StringBuffer {
public:
    static constexpr uint32_t kSmallGrowth = 256;
    static constexpr uint32_t kHalfGrowthFrom = 1024;

    StringBuffer() = default;
    explicit StringBuffer(uint32_t capacity);
    StringBuffer(const char* text);  // NOLINT: texts convert freely
    StringBuffer(const char* text, uint32_t maximum);
    StringBuffer(const StringBuffer& other);
    StringBuffer(StringBuffer&& other) noexcept;
    StringBuffer& operator=(const StringBuffer& other);
    StringBuffer& operator=(StringBuffer&& other) noexcept;
    ~StringBuffer();

    void Assign(const char* text);
    void AssignN(const char* text, uint32_t maximum);
    StringBuffer& SetText(const char* text);
    void AssignFrom(const StringBuffer& other);

    void Append(const char* text);
    void AppendN(const char* text, uint32_t count);
    void AppendChar(char c);
    void AppendInt(int32_t value, int radix);
    void AppendThreeChars(const char* bytes);
    void AppendHexByte(uint8_t byte);
    void Truncate(uint32_t length);

    void Format(const char* format, ...);
    void AppendFormat(const char* format, ...);
    void AppendFormatV(const char* format, va_list args);

    void AppendUrlEncoded(const char* text, int fileVersion, bool spaceAsPlus, bool useSystemCodePage);
    char* EscapeToNewText(bool keepSafeCharacters) const;
    void AppendObjectAsQuery(QueryPropertySource& properties, int fileVersion, bool noQuestionMark,
                             bool useSystemCodePage);

    bool Equals(const StringBuffer& other) const;
    bool EqualsText(const char* text) const;
    double CharCodeAt(int32_t index) const;
    StringBuffer Substring(int32_t start, int32_t end) const;
    void ToLowerInPlace();

    const char* Data() const { return data; }
    // The text, or "" when there is none.
    const char* Text() const { return data ? data : ""; }
    uint32_t Length() const { return length; }
    uint32_t Capacity() const { return capacity; }
    bool IsEmpty() const { return length == 0; }
    // Hands the text to the caller (FreeText) and leaves the buffer empty.
    char* DetachText();
    void Free();

private:
    bool Reserve(uint32_t newCapacity);
    void AppendBytes(const char* bytes, uint32_t count);

    char* data = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
};

// Percent escapes and '+' (a space) decoded into a new text (FreeText). The bytes are
// UTF-8, or text in the system code page that is converted to UTF-8 when asked. A '%'
// without two hex digits after it stays as it is. Null for a null text or out of memory.
char* UrlDecodeToNewText(const char* text, bool fromSystemCodePage);
