/*
 * Keeps typed values in a sorted map and turns them to and from a line-based text form. The file
 * store loads that form when it is made, and each write or successful delete changes the map first
 * and then calls Save, which writes the whole map through a staged file. Parse accepts a file
 * entirely or not at all, so it must stay in step with Serialize.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/StagedFile.h"

namespace {

constexpr const char* kHeader = "qvxplayer registry 1\n";

// Tabs separate the fields and newlines the records, so neither may appear raw in a key or text.
// The backslash is doubled because it begins each escape.
void Escape(const std::string& in, std::string* out) {
    for (char c : in) {
        switch (c) {
        case '\\': *out += "\\\\"; break;
        case '\t': *out += "\\t"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        default: out->push_back(c);
        }
    }
}

bool Unescape(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is refused.
        if (++i == in.size()) return false;
        switch (in[i]) {
        case '\\': out->push_back('\\'); break;
        case 't': out->push_back('\t'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool RegistryStore::ReadString(const std::string& key, std::string* out) {
    auto it = values.find(key);
    // The stored type must match: a number is not readable as text, and out is then left
    // untouched.
    if (it == values.end() || it->second.type != Value::kString) return false;
    *out = it->second.text;
    return true;
}

bool RegistryStore::ReadDword(const std::string& key, uint32_t* out) {
    auto it = values.find(key);
    if (it == values.end() || it->second.type != Value::kDword) return false;
    *out = it->second.number;
    return true;
}

bool RegistryStore::WriteString(const std::string& key, const std::string& text) {
    Value v;
    v.type = Value::kString;
    v.text = text;
    // Replaces an earlier value of either type. The map keeps the new value even when Save returns
    // false.
    values[key] = v;
    return Save();
}

bool RegistryStore::WriteDword(const std::string& key, uint32_t number) {
    Value v;
    v.type = Value::kDword;
    v.number = number;
    values[key] = v;
    return Save();
}

bool RegistryStore::Delete(const std::string& key) {
    // Deleting a key that is not there returns false without writing the file.
    if (values.erase(key) == 0) return false;
    return Save();
}

std::vector<std::string> RegistryStore::KeysUnder(const std::string& prefix) {
    std::vector<std::string> keys;
    // The map is sorted, so the keys with one prefix lie together: start at the first key not
    // below the prefix and stop at the first that lacks it. An empty prefix gives all keys.
    for (auto it = values.lower_bound(prefix); it != values.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        keys.push_back(it->first);
    }
    return keys;
}

std::string RegistryStore::Serialize(const std::map<std::string, Value>& all) {
    std::string out = kHeader;
    for (const auto& [key, value] : all) {
        // A record is the type letter, a tab, the escaped key, a tab, the value and a newline.
        out += value.type == Value::kString ? "s\t" : "d\t";
        Escape(key, &out);
        out += '\t';
        if (value.type == Value::kString) Escape(value.text, &out);
        else out += std::to_string(value.number);
        out += '\n';
    }
    return out;
}

bool RegistryStore::Parse(const std::string& bytes, std::map<std::string, Value>* out) {
    out->clear();
    if (bytes.size() > kMaxFileBytes || bytes.compare(0, std::string(kHeader).size(), kHeader) != 0) return false;
    size_t at = std::string(kHeader).size();
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return false;  // a cut last line: the file is not whole
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        // The first tab must follow exactly one type letter, and a second must end the key.
        if (tab1 != 1 || tab2 == std::string::npos) return false;
        Value v;
        std::string key;
        if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), &key)) return false;
        std::string field = line.substr(tab2 + 1);
        if (line[0] == 's') {
            if (!Unescape(field, &v.text)) return false;
        } else if (line[0] == 'd') {
            char* stop = nullptr;
            // strtoull would also take leading spaces and signs, so the first character must be a
            // digit. Ten characters are enough for 4294967295 and cannot overflow the 64-bit
            // result; 4294967296 is then refused by the range test.
            if (field.empty() || field[0] < '0' || field[0] > '9' || field.size() > 10) return false;
            unsigned long long n = std::strtoull(field.c_str(), &stop, 10);
            if (*stop || n > 0xFFFFFFFFull) return false;
            v.type = Value::kDword;
            v.number = uint32_t(n);
        } else {
            return false;
        }
        (*out)[key] = v;
    }
    return true;
}

FileRegistryStore::FileRegistryStore(const std::string& file, StagingFileSystem& fs) : path(file), fileSystem(fs) {
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link; the store then
    // starts empty, as it does when there is no file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFileBytes) {
        std::string bytes(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            // An error or an early end stops the reading; the text is cut to what arrived, and
            // Parse decides whether that is whole.
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
        // Parse may have filled in some records before it met a bad one, so they are dropped.
        if (!Parse(bytes, &values)) values.clear();
    }
    ::close(fd);
}

bool FileRegistryStore::Save() {
    std::string bytes = Serialize(values);
    // The first setting of a new user makes the settings folder.
    PathString folder(path.c_str());
    if (!folder.SplitLastComponent(nullptr) || folder.IsEmpty() || !fileSystem.CreateFolder(folder)) return false;
    StagedFile staged{PathString(path.c_str())};
    if (!staged.Begin(fileSystem)) return false;
    // The staged file is discarded on a failed write, and the registry file itself is replaced
    // only by Commit.
    if (!staged.Write(bytes.data(), bytes.size())) {
        staged.Discard(fileSystem);
        return false;
    }
    return staged.Commit(fileSystem);
}
