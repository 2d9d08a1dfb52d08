#pragma once
// Writing a file under a temporary name beside its final path and putting it in place
// at the end, so that a reader never sees half a file.

#include <cstddef>

#include "foundation/PathString.h"

// The file operations staged writing needs; the shell's OS services implement it, and
// PosixStagingFileSystem is the plain one.
class StagingFileSystem {
public:
    enum class CreateStatus { Created, Exists, Failed };

    virtual ~StagingFileSystem() = default;
    // Creates and opens a new file for writing; never opens one that exists or a link.
    virtual CreateStatus CreateExclusive(const PathString& path, int* outHandle) = 0;
    virtual bool Write(int handle, const void* bytes, size_t count) = 0;
    virtual bool Close(int handle) = 0;
    // Creates the folder; a folder that exists already counts as success.
    virtual bool CreateFolder(const PathString& path) = 0;
    virtual bool DeleteFile(const PathString& path) = 0;
    // Puts from in the place of to in one step; on failure to is left as it was.
    virtual bool Replace(const PathString& from, const PathString& to) = 0;
};

class PosixStagingFileSystem : public StagingFileSystem {
public:
    CreateStatus CreateExclusive(const PathString& path, int* outHandle) override;
    bool Write(int handle, const void* bytes, size_t count) override;
    bool Close(int handle) override;
    bool CreateFolder(const PathString& path) override;
    bool DeleteFile(const PathString& path) override;
    bool Replace(const PathString& from, const PathString& to) override;

    static PosixStagingFileSystem& Instance();
};

constexpr int kTempFileAttempts = 10000;

// Creates "KibraTmp<n>.tmp" in the target's folder for the first free n from 0; false
// when the target has no folder, every name is taken or the folder refuses.
bool MakeUniqueTempFile(StagingFileSystem& fileSystem, const PathString& targetPath,
                        PathString* outTemporaryPath, int* outHandle);

class StagedFile {
public:
    explicit StagedFile(const PathString& finalPath) : finalPath(finalPath) {}
    // A file never committed is discarded.
    virtual ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    virtual bool Begin(StagingFileSystem& fileSystem);
    virtual bool Commit(StagingFileSystem& fileSystem);
    virtual void Discard(StagingFileSystem& fileSystem);

    bool Write(const void* bytes, size_t count);
    const PathString& TemporaryPath() const { return temporaryPath; }

protected:
    PathString finalPath;
    PathString temporaryPath;

private:
    void CloseHandle();

    StagingFileSystem* openedWith = nullptr;
    int handle = -1;
};
