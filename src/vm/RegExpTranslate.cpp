#include "vm/RegExpTranslate.h"

namespace qvx {

// Written with the escapes PCRE2 reads under ALT_BSUX (\xHH, \uHHHH), never as raw units:
// extended mode would drop white space written as itself.
const char16_t RegExpTranslate::kWhiteSpaceSet[] =
    u"\\x09-\\x0d\\x20\\u00a0\\u1680\\u2000-\\u200b\\u2028\\u2029\\u202f\\u205f\\u2060\\u3000\\ufeff";
const char16_t RegExpTranslate::kDotClass[] = u"[^\\x0a\\x0d\\u2028\\u2029]";

namespace {

class Translator {
public:
    Translator(const char16_t* u, uint32_t n, bool dotAll, bool extended)
        : in(u), length(n), dotAll(dotAll), extended(extended) {}

    std::u16string Run() {
        out.reserve(length + 16);
        while (at < length) {
            if (inClass) ClassUnit();
            else PlainUnit();
        }
        // An unterminated class is left for PCRE2 to refuse.
        return out;
    }

private:
    char16_t Peek(uint32_t offset) const { return at + offset < length ? in[at + offset] : 0; }
    void Copy(uint32_t count) {
        for (uint32_t i = 0; i < count && at < length; ++i) out.push_back(in[at++]);
    }
    // Copies up to and including the terminator text, or to the end.
    void CopyThrough(const char16_t* terminator, uint32_t terminatorLength) {
        while (at < length) {
            bool found = at + terminatorLength <= length;
            for (uint32_t k = 0; found && k < terminatorLength; ++k) found = in[at + k] == terminator[k];
            if (found) {
                Copy(terminatorLength);
                return;
            }
            Copy(1);
        }
    }

    // \Q...\E and the escapes outside and inside classes; true when handled.
    bool Escape() {
        if (in[at] != u'\\') return false;
        char16_t next = Peek(1);
        if (next == u'Q') {
            Copy(2);
            CopyThrough(u"\\E", 2);
        } else if (next == u's') {
            at += 2;
            if (!inClass) out += u"[";
            out += RegExpTranslate::kWhiteSpaceSet;
            if (!inClass) out += u"]";
        } else if (next == u'S') {
            at += 2;
            if (inClass) {
                classHasNonSpace = true;
            } else {
                out += u"[^";
                out += RegExpTranslate::kWhiteSpaceSet;
                out += u"]";
            }
        } else {
            Copy(2);
        }
        return true;
    }

    void PlainUnit() {
        if (Escape()) return;
        char16_t c = in[at];
        if (c == u'[') {
            OpenClass();
        } else if (c == u'.' && !dotAll) {
            ++at;
            out += RegExpTranslate::kDotClass;
        } else if (c == u'(' && Peek(1) == u'?' && Peek(2) == u'#') {
            CopyThrough(u")", 1);
        } else if (c == u'#' && extended) {
            CopyThrough(u"\n", 1);
        } else {
            Copy(1);
        }
    }

    void OpenClass() {
        classStart = static_cast<uint32_t>(out.size());
        Copy(1);
        negated = Peek(0) == u'^';
        if (negated) Copy(1);
        bodyStart = static_cast<uint32_t>(out.size());
        // A "]" first in the class is a literal one.
        if (Peek(0) == u']') Copy(1);
        inClass = true;
        classHasNonSpace = false;
    }

    void ClassUnit() {
        if (Escape()) return;
        char16_t c = in[at];
        if (c == u'[' && (Peek(1) == u':' || Peek(1) == u'.' || Peek(1) == u'=')) {
            const char16_t end[2] = {Peek(1), u']'};
            Copy(2);
            CopyThrough(end, 2);
        } else if (c == u']') {
            ++at;
            CloseClass();
        } else {
            Copy(1);
        }
    }

    // A class holding \S cannot say "not white space" among its members: it becomes an
    // alternative of its other members and the negated white-space set.
    void CloseClass() {
        inClass = false;
        if (!classHasNonSpace) {
            out += u"]";
            return;
        }
        std::u16string body = out.substr(bodyStart);
        out.resize(classStart);
        std::u16string space = RegExpTranslate::kWhiteSpaceSet;
        if (body.empty()) {
            out += (negated ? u"[" : u"[^") + space + u"]";
        } else if (!negated) {
            out += u"(?:[" + body + u"]|[^" + space + u"])";
        } else {
            out += u"(?:(?![" + body + u"])[" + space + u"])";
        }
    }

    const char16_t* in;
    uint32_t length;
    bool dotAll, extended;
    uint32_t at = 0;
    std::u16string out;
    bool inClass = false, negated = false, classHasNonSpace = false;
    uint32_t classStart = 0, bodyStart = 0;
};

}  // namespace

std::u16string RegExpTranslate::Translate(const char16_t* units, uint32_t length, bool dotAll, bool extended) {
    return Translator(units, length, dotAll, extended).Run();
}

}  // namespace qvx
