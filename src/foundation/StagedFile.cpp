/*
 * Writes a file under a temporary name in the target's folder and renames it over the target when
 * it is complete. The order is Begin, any number of Write calls, then Commit or Discard. A
 * non-null openedWith marks a file begun but not finished, and a non-empty temporaryPath one that
 * still has to be renamed or deleted. File operations go through StagingFileSystem, here
 * implemented with POSIX calls.
 */
#include "foundation/StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StagingFileSystem::CreateStatus PosixStagingFileSystem::CreateExclusive(const PathString& path, int* outHandle) {
    // O_EXCL makes the test for an existing file and the creation one step, so two writers cannot
    // both get the same name.
    int fd = open(path.GetUtf8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? CreateStatus::Exists : CreateStatus::Failed;
    *outHandle = fd;
    return CreateStatus::Created;
}

bool PosixStagingFileSystem::Write(int handle, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked or be interrupted by a signal, so it is repeated until
    // nothing is left.
    while (count) {
        ssize_t n = write(handle, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool PosixStagingFileSystem::Close(int handle) { return close(handle) == 0; }

bool PosixStagingFileSystem::CreateFolder(const PathString& path) {
    if (mkdir(path.GetUtf8(), 0777) == 0) return true;
    struct stat st;
    // errno is read before stat, which may overwrite it. The name may be taken by a plain file,
    // hence the test for a folder.
    return errno == EEXIST && stat(path.GetUtf8(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixStagingFileSystem::DeleteFile(const PathString& path) { return unlink(path.GetUtf8()) == 0; }

bool PosixStagingFileSystem::Replace(const PathString& from, const PathString& to) {
    return rename(from.GetUtf8(), to.GetUtf8()) == 0;
}

PosixStagingFileSystem& PosixStagingFileSystem::Instance() {
    static PosixStagingFileSystem instance;
    return instance;
}

bool MakeUniqueTempFile(StagingFileSystem& fileSystem, const PathString& targetPath, PathString* outTemporaryPath,
                        int* outHandle) {
    // Every failure leaves the path empty, which Commit and Discard read as having no file to
    // handle.
    outTemporaryPath->Clear();
    PathString folder(targetPath);
    // Without a folder no candidate can be made; trying 10000 times would not help.
    if (!folder.SplitLastComponent(nullptr)) return false;
    for (int n = 0; n < kTempFileAttempts; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "KibraTmp%d.tmp", n);
        PathString candidate(folder);
        candidate.AppendComponentUtf8(name);
        switch (fileSystem.CreateExclusive(candidate, outHandle)) {
            case StagingFileSystem::CreateStatus::Created:
                *outTemporaryPath = candidate;
                return true;
            case StagingFileSystem::CreateStatus::Exists:
                continue;
            case StagingFileSystem::CreateStatus::Failed:
                // Only a taken name is worth another try; other errors end the search.
                return false;
        }
    }
    return false;
}

StagedFile::~StagedFile() {
    // In a destructor this virtual call runs StagedFile's own Discard, not an override in a
    // derived class.
    if (openedWith) Discard(*openedWith);
}

void StagedFile::CloseHandle() {
    if (handle >= 0 && openedWith) openedWith->Close(handle);
    // Prevents a second close, which could hit an unrelated file that was since given the same
    // number.
    handle = -1;
}

bool StagedFile::Begin(StagingFileSystem& fileSystem) {
    // A file begun earlier and not committed is deleted before the new one is created.
    if (openedWith) Discard(*openedWith);
    int fd = -1;
    if (!MakeUniqueTempFile(fileSystem, finalPath, &temporaryPath, &fd)) return false;
    openedWith = &fileSystem;
    handle = fd;
    return true;
}

bool StagedFile::Write(const void* bytes, size_t count) {
    return handle >= 0 && openedWith && openedWith->Write(handle, bytes, count);
}

bool StagedFile::Commit(StagingFileSystem& fileSystem) {
    // Closed through openedWith, so this has to come before that pointer is cleared.
    CloseHandle();
    if (temporaryPath.IsEmpty()) return false;
    PathString folder(finalPath);
    if (folder.SplitLastComponent(nullptr) && !folder.IsEmpty()) fileSystem.CreateFolder(folder);
    // One rename: the old file stays whole until the new one takes its place.
    if (!fileSystem.Replace(temporaryPath, finalPath)) {
        Discard(fileSystem);
        return false;
    }
    // Once renamed, the file must not be found by the destructor or a later Discard.
    temporaryPath.Clear();
    openedWith = nullptr;
    return true;
}

void StagedFile::Discard(StagingFileSystem& fileSystem) {
    CloseHandle();
    if (!temporaryPath.IsEmpty()) fileSystem.DeleteFile(temporaryPath);
    temporaryPath.Clear();
    openedWith = nullptr;
}
