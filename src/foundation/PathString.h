#pragma once
// One file-system path kept in up to three encodings (system code page, UTF-8, UTF-16),
// each made from the primary one on first request and cached. Paths are POSIX paths:
// the separator is '/'.

#include <cstdint>

class PathString {
public:
    static constexpr char kSeparator = '/';

    PathString();
    explicit PathString(const char* utf8Text);
    PathString(const PathString& other);
    PathString& operator=(const PathString& other);
    ~PathString();

    void SetAnsi(const char* text);
    void SetUtf8(const char* text);
    void SetWide(const char16_t* units);
    void Clear();

    // Never null: a form that cannot be made reads as the empty text.
    const char* GetUtf8() const;
    const char16_t* GetWide() const;
    const char* GetAnsi() const;
    bool IsUtf8Primary() const { return primaryUtf8; }

    bool IsEmpty() const;
    bool Equals(const PathString& other) const;

    static void Concat(PathString* out, const PathString& a, const PathString& b, bool utf8);
    void Append(const PathString& other);
    void Prepend(const PathString& other);
    bool AppendSeparatorIfMissing(char c);
    void AppendComponent(const PathString& other);
    void AppendComponentUtf8(const char* text);
    void AppendWithSpace(const char* text);
    void AppendWithComma(const char* text);
    void Quote();
    bool SplitLastComponent(PathString* outTail);

private:
    void FreeForms();
    void AppendUtf8Text(const char* text);
    // Replaces every form by the one text given, primary in the encoding named.
    void Adopt(char* text, bool utf8);

    mutable char* ansi = nullptr;
    mutable char* utf8 = nullptr;
    mutable char16_t* wide = nullptr;
    bool primaryUtf8 = true;
};
