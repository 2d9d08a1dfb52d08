/*
 * Gives the program files, folders, registry values and program starts on Linux, and ties writing
 * by path to the settings folder. Confined is the centre of it: it compares the path and the
 * folder as canonical text, looks for links inside the configuration folder, then compares the
 * real locations. Opening for write, moving, deleting and staging pass through it by way of
 * IsWritableSettingsPath, while EnsureFolder uses the wider application data folder. The
 * constructor fixes these folders once, and the checks read them on each call.
 */
#include "platform/OsServices.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/PlatformServices.h"
#include "platform/RegistryStore.h"
#include "platform/SecurityLocations.h"

namespace {

// Two variables that name each other would expand for ever; the round limit ends that and the last
// text is kept. The size limit counts bytes and holds for the result of each round.
constexpr int kExpansionRounds = 100;
constexpr size_t kExpansionLimit = 1040;

const char* const kSettingsExtensions[] = {".TXT", ".SOR", ".SOL", ".SSR", ".SSL", ".SXX", ".XML", ".AHD", ".DAT", ".TMP"};

// Only the text is raised to upper case, so the suffix must already be in upper case. The folding
// covers ASCII letters alone.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != suffix[i]) return false;
    }
    return true;
}

// One round of "$NAME" and "${NAME}" references; false when a reference is malformed.
bool ExpandOnce(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        if (in[i] != '$') {
            out->push_back(in[i++]);
            continue;
        }
        size_t start = i + 1;
        bool braced = start < in.size() && in[start] == '{';
        if (braced) start++;
        size_t end = start;
        while (end < in.size() && (std::isalnum(static_cast<unsigned char>(in[end])) || in[end] == '_')) end++;
        // An empty name or an unclosed brace fails the whole text: "$", "$/a", "${}" and "${HOME"
        // are all refused.
        if (end == start || (braced && (end >= in.size() || in[end] != '}'))) return false;
        // An unset variable expands to nothing, so "/a/$NONE/b" becomes "/a//b". References inside
        // a value are not followed here; the next round sees them.
        const char* value = std::getenv(in.substr(start, end - start).c_str());
        if (value) out->append(value);
        i = braced ? end + 1 : end;
        if (out->size() > kExpansionLimit) return false;
    }
    return out->size() <= kExpansionLimit;
}

bool StatPath(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

}  // namespace

// Resetting the descriptor makes a second Close harmless; otherwise it could close a number the
// system has since given to another file.
void PlatformFile::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int64_t PlatformFile::Size() {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int64_t PlatformFile::Seek(int64_t offset, int32_t origin) {
    // Origin 1 counts from the start and 2 from the end; any other value counts from the current
    // position.
    int whence = origin == 1 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
    off_t at = lseek(fd, off_t(offset), whence);
    return at < 0 ? -1 : int64_t(at);
}

int32_t PlatformFile::Read(void* buffer, int32_t count) {
    if (count < 0) return -1;
    // One system call, so fewer bytes than asked may come back, and 0 means the end of the file.
    ssize_t got = ::read(fd, buffer, size_t(count));
    return got < 0 ? -1 : int32_t(got);
}

int32_t PlatformFile::Write(const void* buffer, int32_t count) {
    if (count < 0) return -1;
    ssize_t put = ::write(fd, buffer, size_t(count));
    return put < 0 ? -1 : int32_t(put);
}

int32_t PlatformFile::Append(const void* buffer, int32_t count) {
    if (Seek(0, 2) < 0) return -1;
    return Write(buffer, count);
}

FolderEnumerator::~FolderEnumerator() {
    if (dir) closedir(dir);
}

OsServices::OsServices(const std::string& configurationFolder, RegistryStore* registry) : registry(registry) {
    std::string folder = configurationFolder;
    // A folder given by the caller wins, then XDG_CONFIG_HOME, then .config under HOME.
    // Environment values that are not absolute are ignored.
    if (folder.empty()) {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && xdg[0] == '/') folder = xdg;
        else if (home && home[0] == '/') folder = std::string(home) + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    applicationData = folder;
    // With no usable folder the roots stay empty, and Confined then refuses every path.
    if (!folder.empty()) {
        settingsRoot = folder + "/" + kSettingsFolderName;
        makerHostFolder = settingsRoot + "/" + kMakerHostFolderName;
    }
}

namespace {

// The text with its environment references expanded and its separators collapsed;
// false when an expansion fails or the text is no absolute path of allowed characters.
bool ExpandedPath(const std::string& path, std::string* out) {
    std::string text = path;
    for (int round = 0;; ++round) {
        if (round == kExpansionRounds) break;
        std::string expanded;
        if (!ExpandOnce(text, &expanded)) return false;
        // A round that changes nothing ends the loop. With D set to "$E" and E to "/x", "$D/a"
        // becomes "$E/a", then "/x/a", and a third round finds nothing more to do.
        if (expanded == text) break;
        text = expanded;
    }
    if (text.empty() || text[0] != '/') return false;
    // Tested after expansion, so characters that came in through a variable's value are refused as
    // well.
    if (text.find_first_of("*?\"|<>\\:") != std::string::npos) return false;
    out->clear();
    for (char c : text) {
        // "/a//b/" ends up as "/a/b"; the size test below keeps a lone "/" from being emptied.
        // LiesUnder relies on this form.
        if (c == '/' && !out->empty() && out->back() == '/') continue;
        out->push_back(c);
    }
    if (out->size() > 1 && out->back() == '/') out->pop_back();
    return true;
}

// Whether a component begins or ends with a dot ("." and ".." among them) or hides one
// behind an escape. `text` starts at a separator or is empty.
bool HasDottedComponent(const std::string& text) {
    // Raised to upper case so that one pattern finds both "%2e" and "%2E". "/a/.b", "/a/b./c" and
    // "/a/b." count as dotted, "/a/b.txt" does not.
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    }
    return upper.find("/.") != std::string::npos || upper.find("./") != std::string::npos ||
           (!upper.empty() && upper.back() == '.') || upper.find("/%2E") != std::string::npos ||
           upper.find("%2E/") != std::string::npos;
}

}  // namespace

bool OsServices::CanonicalPath(const std::string& path, std::string* out) const {
    std::string text, folder;
    if (!ExpandedPath(path, &text)) return false;
    size_t checkedFrom = 0;
    // The configuration folder may itself be dotted, so only what follows it is tested: for
    // "/home/u/.config/x" that is "/x". The folder "/" is left out, since cutting one character
    // would remove the separator that the "/." pattern needs.
    if (!applicationData.empty() && ExpandedPath(applicationData, &folder) && LiesUnder(text, folder) && folder != "/")
        checkedFrom = folder.size();
    if (HasDottedComponent(text.substr(checkedFrom))) return false;
    *out = text;
    return true;
}

// Compares whole components: "/a/b" and "/a/b/c" lie under "/a/b", but "/a/bc" does not. Neither
// text may end in a separator, except "/" itself.
bool OsServices::LiesUnder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

bool OsServices::ResolveExisting(const std::string& canonical, std::string* out) {
    // Walk up to the deepest part that exists, resolve it, and add back the rest.
    std::string head = canonical;
    std::string tail;
    for (;;) {
        char resolved[PATH_MAX];
        // If only "/d" exists and links to "/e", "/d/x/y" fails twice while tail grows to "y" and
        // "x/y", then "/d" resolves and the result is "/e/x/y".
        if (realpath(head.c_str(), resolved)) {
            std::string r = resolved;
            if (!tail.empty()) r += (r == "/" ? "" : "/") + tail;
            *out = r;
            return true;
        }
        size_t slash = head.rfind('/');
        // A relative name with no existing part runs out of separators and ends here.
        if (slash == std::string::npos || head == "/") return false;
        std::string component = head.substr(slash + 1);
        tail = tail.empty() ? component : component + "/" + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

bool OsServices::CrossesLinkInside(const std::string& path) const {
    // The real location is needed because the links below are judged by where their parent really
    // lies.
    std::string realData;
    if (applicationData.empty() || path.empty() || path[0] != '/' || !ResolveExisting(applicationData, &realData))
        return false;
    std::string prefix;
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        // Doubled separators give an empty component, which is skipped.
        if (end > at) {
            const std::string parent = prefix.empty() ? "/" : prefix;
            prefix += "/" + path.substr(at, end - at);
            struct stat st;
            // What does not exist yet holds no link; the player makes it itself.
            if (::lstat(prefix.c_str(), &st) != 0) return false;
            char resolved[PATH_MAX];
            // A link counts only when the folder holding it really lies in the configuration
            // folder. A link further up, such as a home folder that is itself a link, is allowed.
            if (S_ISLNK(st.st_mode) && realpath(parent.c_str(), resolved) && LiesUnder(resolved, realData)) return true;
        }
        at = end + 1;
    }
    return false;
}

bool OsServices::Confined(const std::string& path, const std::string& folder, bool excludeMaker,
                          std::string* canonical) {
    std::string text, folderText, real, realFolder;
    if (folder.empty() || !CanonicalPath(path, &text) || !CanonicalPath(folder, &folderText)) return false;
    if (!LiesUnder(text, folderText)) return false;
    if (CrossesLinkInside(path)) return false;
    if (excludeMaker) {
        std::string makerText;
        // When the maker folder cannot be worked out the answer is a refusal, since the exclusion
        // could not be tested.
        if (!CanonicalPath(makerHostFolder, &makerText) || LiesUnder(text, makerText)) return false;
    }
    // The same answers for the real location of the path as it will be opened (not its
    // expanded form: a folder literally named "$X" may be a link).
    if (path.empty() || path[0] != '/') return false;
    // Both sides are resolved, so a configuration folder reached through a link still matches:
    // path and folder then move to the same real place.
    if (!ResolveExisting(path, &real) || !ResolveExisting(folderText, &realFolder)) return false;
    if (!LiesUnder(real, realFolder)) return false;
    if (excludeMaker) {
        std::string realMaker;
        if (!ResolveExisting(makerHostFolder, &realMaker) || LiesUnder(real, realMaker)) return false;
    }
    // Written only after every check has passed; callers that need just the answer pass null.
    if (canonical) *canonical = text;
    return true;
}

bool OsServices::IsWritableSettingsPath(const std::string& path, bool checkExtension) {
    if (!Confined(path, settingsRoot, true, nullptr)) return false;
    if (!checkExtension) return true;
    // The ending is read from the path as given, not from its canonical text, because that is the
    // name the caller goes on to open.
    for (const char* ext : kSettingsExtensions) {
        if (EndsWithNoCase(path, ext)) return true;
    }
    return false;
}

bool OsServices::IsUnderApplicationData(const std::string& path) {
    // The maker folder is not excluded here, unlike in the settings check, so EnsureFolder can
    // create it.
    return Confined(path, applicationData, false, nullptr);
}

// Compares canonical text without resolving links, so two links to one file differ. A path that
// CanonicalPath refuses is not even the same as itself.
bool OsServices::SamePath(const std::string& a, const std::string& b) {
    std::string ca, cb;
    return CanonicalPath(a, &ca) && CanonicalPath(b, &cb) && ca == cb;
}

PlatformFile* OsServices::CreateTemporaryFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kibraXXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return nullptr;
    unlink(name.data());  // gone when closed
    return new PlatformFile(fd);
}

PlatformFile* OsServices::OpenFileForWrite(const std::string& path, int32_t mode) {
    if (!IsWritableSettingsPath(path, true)) return nullptr;
    // Mode 1 empties the file; any other mode keeps its content and writes over it from the start.
    // O_NOFOLLOW makes the open fail when the last component is a link.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mode == 1 ? O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0600);
    return fd < 0 ? nullptr : new PlatformFile(fd);
}

PlatformFile* PlatformFile::OpenRegularForRead(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe would wait here for a writer. The kind is then read
    // from the open descriptor, so the test is about the very file that was opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Reads of a regular file wait as usual.
    const int flags = regular ? fcntl(fd, F_GETFL) : -1;
    // Negative flags stand both for a file that is not regular and for a failed query, so the two
    // share one way out.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A throwing allocation would leave the descriptor open; this way the next line can close it.
    PlatformFile* file = new (std::nothrow) PlatformFile(fd);
    if (!file) ::close(fd);
    return file;
}

PlatformFile* OsServices::OpenFileForRead(const std::string& path) { return PlatformFile::OpenRegularForRead(path); }

bool OsServices::FileExists(const std::string& path) {
    struct stat st;
    // Folders count as existing too. A link is followed, so one that leads nowhere does not.
    return StatPath(path, &st);
}

bool OsServices::GetFileSize(const std::string& path, int64_t* size) {
    struct stat st;
    if (!StatPath(path, &st)) return false;
    *size = int64_t(st.st_size);
    return true;
}

bool OsServices::DeleteFile(const std::string& path) {
    if (!IsWritableSettingsPath(path, false)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool OsServices::MoveFile(const std::string& from, const std::string& to) {
    if (!IsWritableSettingsPath(from, true) || !IsWritableSettingsPath(to, true)) return false;
    // No replacing: link then unlink keeps an existing target intact.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    // If this fails the file stays reachable under both names and the answer is false.
    return ::unlink(from.c_str()) == 0;
}

bool OsServices::GetFileTimes(const std::string& path, double* created, double* modified) {
    struct statx st;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME | STATX_CTIME, &st) != 0) return false;
    auto ms = [](const struct statx_timestamp& t) {
        // Counts whole 100 ns units, the grain of Windows file times: 1234567 ns gives 12345
        // units, which is 1.2345 ms.
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec / 100) * 0.0001;
    };
    // Without a birth time (some file systems keep none) the status change time stands in.
    *created = ms((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    *modified = ms(st.stx_mtime);
    return true;
}

static bool ReadEntry(FolderEnumerator* e) {
    struct dirent* entry = readdir(e->dir);
    if (!entry) return false;
    e->name = entry->d_name;
    if (e->name == ".") {
        e->kind = FolderEnumerator::kDot;
    } else if (e->name == "..") {
        e->kind = FolderEnumerator::kDotDot;
    } else {
        struct stat st;
        std::string full = e->folder + "/" + e->name;
        // lstat does not follow links, so a link to a folder is listed as a file, as is an entry
        // that cannot be examined.
        e->kind = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FolderEnumerator::kFolder
                                                                         : FolderEnumerator::kFile;
    }
    return true;
}

FolderEnumerator* OsServices::OpenFolder(const std::string& folder, int32_t* kind, std::string* name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return nullptr;
    // Owns the open directory from here on, so the early return below closes it through the
    // destructor.
    std::unique_ptr<FolderEnumerator> e(new FolderEnumerator());
    e->dir = dir;
    e->folder = folder;
    if (!ReadEntry(e.get())) return nullptr;
    *kind = e->kind;
    *name = e->name;
    // The caller already holds the first entry, goes on with NextFolderEntry and must end with
    // CloseFolder.
    return e.release();
}

bool OsServices::NextFolderEntry(FolderEnumerator* e, int32_t* kind, std::string* name) {
    if (!e || !ReadEntry(e)) return false;
    *kind = e->kind;
    *name = e->name;
    return true;
}

void OsServices::CloseFolder(FolderEnumerator* e) { delete e; }

bool OsServices::GetSettingsFolder(std::string* path) {
    *path = settingsRoot;
    return !settingsRoot.empty();
}

bool OsServices::GetCurrentFolder(std::string* path) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return false;
    *path = buffer;
    return true;
}

bool OsServices::SetCurrentFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

bool OsServices::EnsureFolder(const std::string& path) {
    struct stat st;
    // A folder reached through a link inside the configuration folder is refused, as
    // every write there is.
    if (StatPath(path, &st)) return S_ISDIR(st.st_mode) && !CrossesLinkInside(path);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    // Parents come first. With only "/c" present, "/c/x/y" recurses to "/c", which exists, then
    // makes "/c/x" and last "/c/y" inside it.
    if (slash > 0 && !EnsureFolder(path.substr(0, slash))) return false;
    if (!IsUnderApplicationData(path)) return false;
    ::mkdir(path.c_str(), 0700);
    // The result of mkdir is not used: if another process made the folder in the meantime, this
    // test still answers true.
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool OsServices::RemoveFolder(const std::string& path) {
    if (!IsWritableSettingsPath(path, false)) return false;
    return ::rmdir(path.c_str()) == 0;
}

std::string OsServices::VolumeSafeName(const std::string& text) {
    std::string out;
    for (char c : text) {
        // "a:b" becomes "a_VOLb".
        if (c == ':') out += "_VOL";
        else out.push_back(c);
    }
    return out;
}

bool OsServices::GetModulePath(std::string* path) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    // readlink adds no terminator, which is why one byte of the buffer was held back.
    buffer[n] = 0;
    *path = buffer;
    return true;
}

bool OsServices::GetSystemFolder(std::string* path) {
    *path = CurrentSecurityLocations().systemFolder;
    return !path->empty();
}

// Only joins: "a/b" in "/w" gives "/w/a/b". Dots, links and variables stay as they are, and an
// absolute path comes back unchanged.
bool OsServices::GetFullPath(const std::string& path, std::string* out) {
    if (path.empty()) return false;
    if (path[0] == '/') {
        *out = path;
        return true;
    }
    std::string current;
    if (!GetCurrentFolder(&current)) return false;
    *out = current == "/" ? "/" + path : current + "/" + path;
    return true;
}

bool OsServices::RunProgram(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/p/app" gives "/p" and "/app" gives "/", since a separator at 0 still takes one character.
    // A bare name gives an empty folder.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
    return SpawnDetachedProcess({path}, folder) > 0;
}

namespace {

// A separator is not among the allowed characters, so the name cannot reach into another folder.
// Two dots in a row are refused anywhere, even in "a..b".
bool IsBareProgramName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name == ".") return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '_') return false;
    }
    return true;
}

}  // namespace

bool OsServices::FindProgramInFolder(const std::string& folder, const std::string& name, std::string* path) {
    if (folder.empty() || !IsBareProgramName(name)) return false;
    char realFolder[PATH_MAX];
    char realFile[PATH_MAX];
    if (!realpath(folder.c_str(), realFolder)) return false;
    if (!realpath((folder + "/" + name).c_str(), realFile)) return false;
    // The links on the way may go anywhere: the file they reach must lie in the folder.
    const std::string inside = std::string(realFolder) + (std::strcmp(realFolder, "/") ? "/" : "");
    // The prefix ends in a separator, so a file in "/opt/app2" does not pass for one in
    // "/opt/app".
    if (std::strncmp(realFile, inside.c_str(), inside.size()) != 0) return false;
    // A further separator means a subfolder; the file must lie directly in the folder.
    if (std::strchr(realFile + inside.size(), '/')) return false;
    struct stat info;
    if (stat(realFile, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *path = realFile;
    return true;
}

static std::string RegistryKey(int32_t root, const std::string& key, const char* valueName) {
    static const char* const kRoots[] = {"LocalMachine", "CurrentUser", "ClassesRoot"};
    // A root outside 0 to 2 falls back to CurrentUser. Root 1, key "K" and value "V" give
    // "CurrentUser\K\V"; a null value name leaves the text ending in the backslash.
    std::string full = std::string(kRoots[root >= 0 && root <= 2 ? root : 1]) + "\\" + key + "\\";
    if (valueName) full += valueName;
    return full;
}

bool OsServices::ReadRegistryString(int32_t root, const std::string& key, const char* valueName, std::string* out) {
    // With no registry store this and the other registry calls answer false.
    return registry && registry->ReadString(RegistryKey(root, key, valueName), out);
}

bool OsServices::WriteRegistryString(int32_t root, const std::string& key, const char* valueName,
                                     const std::string& text) {
    return registry && registry->WriteString(RegistryKey(root, key, valueName), text);
}

bool OsServices::ReadRegistryDword(int32_t root, const std::string& key, const char* valueName, uint32_t* out) {
    return registry && registry->ReadDword(RegistryKey(root, key, valueName), out);
}

StagingFileSystem::CreateStatus OsServices::CreateExclusive(const PathString& path, int* outHandle) {
    std::string p = path.GetUtf8();
    if (!IsWritableSettingsPath(p, true)) return CreateStatus::Failed;
    // O_EXCL makes the test for an existing name and the creation one step. The descriptor is
    // handed out raw, so the caller must pass it to Close.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? CreateStatus::Exists : CreateStatus::Failed;
    *outHandle = fd;
    return CreateStatus::Created;
}

bool OsServices::Write(int handle, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    // The system may take only part of the bytes, so the rest is offered again; a signal that
    // interrupts the call is no failure. On false some bytes may already be written.
    while (count > 0) {
        ssize_t put = ::write(handle, at, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += put;
        count -= size_t(put);
    }
    return true;
}

bool OsServices::Close(int handle) { return ::close(handle) == 0; }

bool OsServices::CreateFolder(const PathString& path) { return EnsureFolder(path.GetUtf8()); }

bool OsServices::Replace(const PathString& from, const PathString& to) {
    std::string f = from.GetUtf8(), t = to.GetUtf8();
    if (!IsWritableSettingsPath(f, true) || !IsWritableSettingsPath(t, true)) return false;
    // rename puts the new file over an existing target in one step, where MoveFile would refuse
    // the target.
    return ::rename(f.c_str(), t.c_str()) == 0;
}
