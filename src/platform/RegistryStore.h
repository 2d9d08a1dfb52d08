#pragma once
// The registry store: typed values (texts and 32-bit numbers) under backslash-separated
// keys. The file backend keeps them in <settings root>/registry.dat and replaces the
// whole file on every change, so a reader never sees half a file; the memory backend
// serves the tests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class StagingFileSystem;

class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    bool ReadString(const std::string& key, std::string* out);
    bool ReadDword(const std::string& key, uint32_t* out);
    bool WriteString(const std::string& key, const std::string& value);
    bool WriteDword(const std::string& key, uint32_t value);
    bool Delete(const std::string& key);
    // The keys that begin with the prefix, in order.
    std::vector<std::string> KeysUnder(const std::string& prefix);

    struct Value {
        enum Type { kString, kDword } type = kString;
        std::string text;
        uint32_t number = 0;
    };

    // The stored form and its reader; a malformed or oversized file reads as empty.
    static std::string Serialize(const std::map<std::string, Value>& values);
    static bool Parse(const std::string& bytes, std::map<std::string, Value>* values);
    static constexpr size_t kMaxFileBytes = 4u << 20;

protected:
    // Persists the values after a change; false leaves the caller's change unreported.
    virtual bool Save() = 0;
    std::map<std::string, Value> values;
};

class MemoryRegistryStore final : public RegistryStore {
public:
    int32_t saves = 0;

protected:
    bool Save() override {
        saves++;
        return true;
    }
};

class FileRegistryStore final : public RegistryStore {
public:
    static constexpr const char* kFileName = "registry.dat";
    // Reads the file at once; the file system checks and performs the writes.
    FileRegistryStore(const std::string& path, StagingFileSystem& fileSystem);
    const std::string& Path() const { return path; }

protected:
    bool Save() override;

private:
    std::string path;
    StagingFileSystem& fileSystem;
};
