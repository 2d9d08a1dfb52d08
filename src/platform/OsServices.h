#pragma once
// The player's one door to files, folders, the registry store and programs. Every write,
// delete, move and new folder is checked first: the player may change files only below
// its settings root (qvxplayer/ in the user's configuration folder), never below the
// maker-host folder, and only of the settings file types. The check is textual (no dot
// components, no wildcards) and then real: the path's existing part is resolved with
// realpath and the last component is opened without following links, so a link inside
// the root cannot lead a write outside it. No write goes through a link inside the
// configuration folder at all: a path through one (the settings root itself a link, to
// a folder, to a file or to nothing) is refused by every write and by EnsureFolder
// alike. The configuration folder itself may be a link; it is the user's.

#include <dirent.h>

#include <cstdint>
#include <string>

#include "foundation/StagedFile.h"

class RegistryStore;

class PlatformFile {
public:
    explicit PlatformFile(int fd) : fd(fd) {}
    // A regular file opened for reading; null for anything else. Folders, devices and
    // FIFOs are refused without waiting on them (a FIFO's open would wait for a writer).
    static PlatformFile* OpenRegularForRead(const std::string& path);
    ~PlatformFile() { Close(); }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    void Close();
    int64_t Size();
    // Origin 1 from the start, 2 from the end, anything else from the current position.
    int64_t Seek(int64_t offset, int32_t origin);
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    int32_t Append(const void* buffer, int32_t count);
    int Handle() const { return fd; }

private:
    int fd;
};

class FolderEnumerator {
public:
    enum Kind { kFile = 0, kFolder = 1, kDot = 2, kDotDot = 3 };
    ~FolderEnumerator();
    DIR* dir = nullptr;
    std::string folder;
    int32_t kind = 0;
    std::string name;
};

class OsServices : public StagingFileSystem {
public:
    static constexpr const char* kSettingsFolderName = "qvxplayer";
    // Named after the built-in settings host.
    static constexpr const char* kMakerHostFolderName = "www.kibraplayer.example";

    // The settings root is <configuration folder>/qvxplayer; the configuration folder is
    // $XDG_CONFIG_HOME, else ~/.config, unless given (tests).
    explicit OsServices(const std::string& configurationFolder = std::string(), RegistryStore* registry = nullptr);
    ~OsServices() override = default;

    virtual PlatformFile* CreateTemporaryFile();
    // Mode 1 creates or truncates; any other mode opens or creates without truncating.
    virtual PlatformFile* OpenFileForWrite(const std::string& path, int32_t mode);
    virtual PlatformFile* OpenFileForRead(const std::string& path);
    virtual bool FileExists(const std::string& path);
    virtual bool GetFileSize(const std::string& path, int64_t* size);
    virtual bool DeleteFile(const std::string& path);
    // An existing target makes it fail.
    virtual bool MoveFile(const std::string& from, const std::string& to);
    // Milliseconds since 1970 UTC.
    virtual bool GetFileTimes(const std::string& path, double* created, double* modified);
    virtual FolderEnumerator* OpenFolder(const std::string& folder, int32_t* kind, std::string* name);
    virtual bool NextFolderEntry(FolderEnumerator* enumerator, int32_t* kind, std::string* name);
    virtual void CloseFolder(FolderEnumerator* enumerator);
    virtual bool GetSettingsFolder(std::string* path);
    virtual bool GetCurrentFolder(std::string* path);
    virtual bool SetCurrentFolder(const std::string& path);
    virtual bool EnsureFolder(const std::string& path);
    virtual bool RemoveFolder(const std::string& path);
    // Every ":" becomes "_VOL".
    virtual std::string VolumeSafeName(const std::string& text);

    // The program's own file.
    virtual bool GetModulePath(std::string* path);
    bool GetSystemFolder(std::string* path);
    bool GetFullPath(const std::string& path, std::string* out);
    // Starts the file with no arguments, in its own folder, without waiting for it.
    virtual bool RunProgram(const std::string& path);
    // The real path of the program a bare name (ASCII letters, digits, '.' and '_',
    // neither "." nor holding "..") names in the folder: false for any other name, for
    // anything but a regular file, and when links lead anywhere but into the folder
    // itself.
    static bool FindProgramInFolder(const std::string& folder, const std::string& name, std::string* path);

    // Registry roots.
    enum Root { kLocalMachine = 0, kCurrentUser = 1, kClassesRoot = 2 };
    bool ReadRegistryString(int32_t root, const std::string& key, const char* valueName, std::string* out);
    bool WriteRegistryString(int32_t root, const std::string& key, const char* valueName, const std::string& text);
    bool ReadRegistryDword(int32_t root, const std::string& key, const char* valueName, uint32_t* out);

    // The path checks.
    bool IsWritableSettingsPath(const std::string& path, bool checkExtension);
    bool IsUnderApplicationData(const std::string& path);
    // The canonical text of an absolute path; false when the path is refused. No
    // component may begin or end with a dot, except in the configuration folder's own
    // path: that folder is the user's (~/.config by default), the names below it are
    // the player's.
    bool CanonicalPath(const std::string& path, std::string* out) const;
    bool SamePath(const std::string& a, const std::string& b);
    static bool LiesUnder(const std::string& path, const std::string& folder);

    const std::string& SettingsRoot() const { return settingsRoot; }
    const std::string& MakerHostFolder() const { return makerHostFolder; }

    // StagingFileSystem, with the same checks as the writes above.
    CreateStatus CreateExclusive(const PathString& path, int* outHandle) override;
    bool Write(int handle, const void* bytes, size_t count) override;
    bool Close(int handle) override;
    bool CreateFolder(const PathString& path) override;
    bool DeleteFile(const PathString& path) override { return DeleteFile(std::string(path.GetUtf8())); }
    bool Replace(const PathString& from, const PathString& to) override;

private:
    // The path with its existing part resolved through links; false when it cannot be.
    static bool ResolveExisting(const std::string& canonical, std::string* out);
    // Whether an existing component of the path whose parent lies in the configuration
    // folder (or is it) is a symbolic link.
    bool CrossesLinkInside(const std::string& path) const;
    bool Confined(const std::string& path, const std::string& folder, bool excludeMaker, std::string* canonical);

    std::string applicationData;
    std::string settingsRoot;
    std::string makerHostFolder;
    RegistryStore* registry;
};
