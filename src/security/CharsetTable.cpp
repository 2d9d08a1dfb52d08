#include "security/CharsetTable.h"

namespace {

struct CharsetName {
    uint16_t codePage;
    const char* name;
};

// The preferred name of a code page comes first; the list ends with code page 0.
constexpr CharsetName kCharsetNames[] = {
    {65001, "utf-8"},          {65001, "utf8"},          {1200, "utf-16"},        {1200, "utf-16le"},
    {1201, "utf-16be"},        {20127, "us-ascii"},      {20127, "ascii"},        {28591, "iso-8859-1"},
    {28591, "latin1"},         {28592, "iso-8859-2"},    {28593, "iso-8859-3"},   {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},     {28596, "iso-8859-6"},    {28597, "iso-8859-7"},   {28598, "iso-8859-8"},
    {28599, "iso-8859-9"},     {28605, "iso-8859-15"},   {1250, "windows-1250"},  {1251, "windows-1251"},
    {1252, "windows-1252"},    {1253, "windows-1253"},   {1254, "windows-1254"},  {1255, "windows-1255"},
    {1256, "windows-1256"},    {1257, "windows-1257"},   {1258, "windows-1258"},  {874, "windows-874"},
    {932, "shift_jis"},        {932, "sjis"},            {932, "x-sjis"},         {51932, "euc-jp"},
    {50220, "iso-2022-jp"},    {936, "gb2312"},          {936, "gbk"},            {54936, "gb18030"},
    {950, "big5"},             {949, "ks_c_5601-1987"},  {51949, "euc-kr"},       {20866, "koi8-r"},
    {21866, "koi8-u"},         {437, "ibm437"},          {850, "ibm850"},         {866, "ibm866"},
    {10000, "macintosh"},      {0, nullptr},
};

}  // namespace

CharsetTable::CharsetTable() {
    for (const CharsetName* entry = kCharsetNames; entry->codePage; ++entry) {
        // A name listed twice keeps its first code page.
        if (names.GetOrNull(entry->name)) continue;
        if (!names.Insert(entry->name, HashTable::Value(entry->codePage))) complete = false;
    }
}

uint16_t CharsetTable::CodePageOf(const char* name) const {
    HashTable::Value value = 0;
    if (!name || !names.Lookup(name, &value)) return 0;
    return uint16_t(value);
}

const char* CharsetTable::NameOf(uint16_t codePage) {
    for (const CharsetName* entry = kCharsetNames; entry->codePage; ++entry)
        if (entry->codePage == codePage) return entry->name;
    return nullptr;
}
