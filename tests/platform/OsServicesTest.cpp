/*
 * Checks OsServices on real files, folders and links made below a temporary folder, with the
 * settings root inside a configuration folder. The shared fixture makes the folders, and the tests
 * then ask which paths may be written, read, moved, listed or removed. The link tests also look at
 * the disk behind the link, since a refusal must leave nothing there. The last parts cover
 * registry values, the default settings root, and finding a program by its bare name and running
 * it.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/OsServices.h"
#include "platform/PlatformServices.h"
#include "platform/RegistryStore.h"
#include "platform/TempFolder.h"

namespace {

// Gives each test its own configuration folder and an OsServices working in it. Fields are
// destroyed in reverse order, so os goes before tmp, the folder it works in.
class OsServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dotted, as the default ~/.config is.
        config = tmp.Path() + "/.config";
        os = std::make_unique<OsServices>(config);
        // Tests put links and files straight into these folders with plain system calls, which
        // make no parent folders, so both must exist before a test body runs.
        ASSERT_TRUE(os->EnsureFolder(os->SettingsRoot() + "/#SharedObjects/abc"));
        ASSERT_TRUE(os->EnsureFolder(os->MakerHostFolder()));
        root = os->SettingsRoot();
    }
    TempFolder tmp;
    std::string config;
    std::string root;
    std::unique_ptr<OsServices> os;
};

}  // namespace

TEST_F(OsServicesTest, WritablePathsFollowTheFolderAndExtensionRules) {
    struct Case {
        std::string path;
        bool extensionCheck;
        bool writable;
    };
    // The two game.exe rows differ only in the extension check, so the name alone decides there.
    // The maker's host folder is refused even for a .sol file. Dots are refused at the start or
    // end of a folder name and also when written as %2e, in either case. The last row needs a
    // separator after the root: comparing prefixes alone would accept it.
    const Case kCases[] = {
        {root + "/#SharedObjects/abc/game.sol", true, true},
        {root + "/#SharedObjects/abc/GAME.SoL", true, true},
        {root + "/#SharedObjects/abc/game.exe", true, false},
        {root + "/#SharedObjects/abc/game.exe", false, true},
        {os->MakerHostFolder() + "/settings.sol", true, false},
        {root + "/#SharedObjects/../abc/game.sol", true, false},
        {root + "/#SharedObjects/abc./game.sol", true, false},
        {root + "/#SharedObjects/.hidden/game.sol", true, false},
        {root + "/#SharedObjects/%2e/game.sol", true, false},
        {root + "/#SharedObjects/x%2E/game.sol", true, false},
        {root + "/#SharedObjects/a*b.sol", true, false},
        {root + "/#SharedObjects/a:b.sol", true, false},
        {root + "/#SharedObjects/a\\b.sol", true, false},
        {"#SharedObjects/abc/game.sol", true, false},  // not absolute
        {config + "/other.sol", true, false},          // outside the root
        {root + "x/a.sol", true, false},               // a sibling with the root as prefix
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(os->IsWritableSettingsPath(c.path, c.extensionCheck), c.writable) << c.path;
    }
}

TEST_F(OsServicesTest, ALinkOutOfTheRootIsRefused) {
    std::string outside = tmp.Path() + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    std::string target = tmp.WriteFile("outside/victim.sol", "keep");
    // The two links cover different places in a path: away is a folder in the middle, link.sol is
    // the last part. A check of the parent folder alone would miss the second.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/#SharedObjects/away").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (root + "/#SharedObjects/abc/link.sol").c_str()), 0);

    EXPECT_FALSE(os->IsWritableSettingsPath(root + "/#SharedObjects/away/new.sol", true));
    EXPECT_EQ(os->OpenFileForWrite(root + "/#SharedObjects/away/new.sol", 1), nullptr);
    EXPECT_EQ(os->OpenFileForWrite(root + "/#SharedObjects/abc/link.sol", 1), nullptr);
    // The file really exists behind the link, so a delete that followed it would succeed; reading
    // the target below shows that it is still there.
    EXPECT_FALSE(os->DeleteFile(root + "/#SharedObjects/away/victim.sol"));
    EXPECT_FALSE(os->EnsureFolder(root + "/#SharedObjects/away/sub"));
    EXPECT_EQ(TempFolder::ReadFile(target), "keep");
    EXPECT_FALSE(os->FileExists(root + "/#SharedObjects/away/new.sol"));
    struct stat st;
    EXPECT_NE(::stat((outside + "/sub").c_str(), &st), 0);
}

TEST_F(OsServicesTest, ALinkNamedLikeAnEnvironmentReferenceIsResolvedAsNamed) {
    std::string outside = tmp.Path() + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ::unsetenv("QVX_TEST_UNSET");
    // The dollar sign is part of the link's name on disk. With the variable unset, expansion turns
    // root/$QVX_TEST_UNSET/x.sol into root//x.sol, which lies in the root, while the unexpanded
    // name leads outside. The path that is checked and the path that is opened must therefore
    // agree.
    std::string link = root + "/$QVX_TEST_UNSET";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    // Expanded, the path names the root itself; opened, it goes through the link.
    EXPECT_EQ(os->OpenFileForWrite(link + "/x.sol", 1), nullptr);
    struct stat st;
    EXPECT_NE(::stat((outside + "/x.sol").c_str(), &st), 0);
}

TEST_F(OsServicesTest, ALinkToTheRootFromOutsideMakesNoDifferenceInside) {
    // The configuration folder itself reached through a link still confines correctly.
    std::string alias = tmp.Path() + "/alias";
    ASSERT_EQ(::symlink(config.c_str(), alias.c_str()), 0);
    // The root is taken from viaLink itself, so the path starts with the alias. The folders made
    // in SetUp are found through it, as the alias points at config.
    OsServices viaLink(alias);
    EXPECT_TRUE(viaLink.IsWritableSettingsPath(viaLink.SettingsRoot() + "/#SharedObjects/abc/x.sol", true));
}

// A settings root that is a symbolic link is never followed: whether it points at a
// good folder, at nothing or at a file, making folders and writing files both refuse it,
// and nothing appears where it points.
TEST(OsServicesLinkedRoot, EnsureFolderAndEveryWriteRefuseALinkedSettingsRoot) {
    struct Case {
        const char* name;
        std::string target;  // relative to the test's folder
        bool makeFolder;
        bool makeFile;
    };
    const Case kCases[] = {
        {"to a folder of the user's", "elsewhere", true, false},
        {"dangling", "nowhere/new", false, false},
        {"to a file", "file.dat", false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const std::string config = tmp.Path() + "/config";
        const std::string target = tmp.Path() + "/" + c.target;
        ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
        if (c.makeFolder) {
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        }
        if (c.makeFile) tmp.WriteFile(c.target, "keep");
        OsServices os(config);
        const std::string root = os.SettingsRoot();
        // The link takes the root's place after os is built. This also shows that building it
        // makes no root folder, since symlink fails when the name is taken.
        ASSERT_EQ(::symlink(target.c_str(), root.c_str()), 0);

        EXPECT_FALSE(os.EnsureFolder(root));
        EXPECT_FALSE(os.EnsureFolder(root + "/#SharedObjects"));
        EXPECT_FALSE(os.IsWritableSettingsPath(root + "/a.sol", true));
        EXPECT_EQ(os.OpenFileForWrite(root + "/a.sol", 1), nullptr);
        // The store writes through os to a file below the root, so its write has to meet the same
        // refusal as a direct one.
        FileRegistryStore store(root + "/" + FileRegistryStore::kFileName, os);
        EXPECT_FALSE(store.WriteString("k", "v"));

        struct stat st;
        // lstat looks at the link itself; stat would follow it and fail for the dangling row.
        EXPECT_EQ(::lstat(root.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays as it was";
        if (c.makeFolder) {
            DIR* dir = opendir(target.c_str());
            ASSERT_NE(dir, nullptr);
            // Names that begin with a dot are passed over, "." and ".." among them, so an
            // untouched folder counts 0.
            int entries = 0;
            while (struct dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
            closedir(dir);
            EXPECT_EQ(entries, 0);
        }
        if (c.makeFile) {
            EXPECT_EQ(TempFolder::ReadFile(target), "keep");
        }
        if (!c.makeFolder && !c.makeFile) {
            // nowhere is the parent of the dangling target; its absence shows that not even the
            // first part of the path was made.
            EXPECT_NE(::stat((tmp.Path() + "/nowhere").c_str(), &st), 0);
        }
    }
}

TEST_F(OsServicesTest, ALinkInsideTheRootIsRefusedEvenWhenItStaysInside) {
    const std::string inside = root + "/#SharedObjects/abc";
    const std::string link = root + "/#SharedObjects/alias";
    // The link leads to a folder that is itself allowed, so the refusals below can only come from
    // the link: a.sol is writable through abc and not through alias.
    ASSERT_EQ(::symlink(inside.c_str(), link.c_str()), 0);
    EXPECT_TRUE(os->EnsureFolder(inside));
    EXPECT_FALSE(os->EnsureFolder(link));
    EXPECT_FALSE(os->EnsureFolder(link + "/sub"));
    EXPECT_TRUE(os->IsWritableSettingsPath(inside + "/a.sol", true));
    EXPECT_FALSE(os->IsWritableSettingsPath(link + "/a.sol", true));
    EXPECT_FALSE(os->DeleteFile(link));
}

TEST_F(OsServicesTest, FilesAreWrittenReadMovedAndDeletedInsideTheRoot) {
    std::string path = root + "/#SharedObjects/abc/data.sol";
    std::unique_ptr<PlatformFile> out(os->OpenFileForWrite(path, 1));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("hello", 5), 5);
    EXPECT_EQ(out->Append("!", 1), 1);
    // The writer is closed before the file is measured and read by its path, so the checks see
    // what was left on disk: 5 + 1 = 6 bytes.
    out.reset();
    int64_t size = 0;
    EXPECT_TRUE(os->GetFileSize(path, &size));
    EXPECT_EQ(size, 6);
    std::unique_ptr<PlatformFile> in(os->OpenFileForRead(path));
    ASSERT_NE(in, nullptr);
    // An origin of 2 counts from the end, as SEEK_END does, and the result is the new position: 6
    // - 1 = 5, where the '!' stands.
    EXPECT_EQ(in->Seek(-1, 2), 5);
    char c = 0;
    EXPECT_EQ(in->Read(&c, 1), 1);
    EXPECT_EQ(c, '!');
    in.reset();

    std::string other = root + "/#SharedObjects/abc/other.sol";
    // This is the same file as other, named from the temporary folder. It makes the target exist,
    // because a plain rename would silently replace it.
    tmp.WriteFile(".config/qvxplayer/#SharedObjects/abc/other.sol", "taken");
    EXPECT_FALSE(os->MoveFile(path, other));  // an existing target is kept
    EXPECT_EQ(TempFolder::ReadFile(other), "taken");
    std::string moved = root + "/#SharedObjects/abc/moved.sol";
    EXPECT_TRUE(os->MoveFile(path, moved));
    EXPECT_FALSE(os->FileExists(path));
    EXPECT_TRUE(os->DeleteFile(moved));
    EXPECT_FALSE(os->FileExists(moved));
}

// Reading opens regular files only, and nothing waits: a FIFO without a writer, a
// device and a folder are refused at once; a regular file reads as usual.
TEST_F(OsServicesTest, OnlyRegularFilesAreOpenedForReading) {
    const std::string fifo = tmp.Path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO waits for a writer, and none ever comes here, so a wrong way of
    // opening would hang the test instead of failing it. The folder matters too, since open
    // accepts a folder for reading.
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), tmp.Path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::unique_ptr<PlatformFile>(os->OpenFileForRead(path)), nullptr);
        EXPECT_EQ(std::unique_ptr<PlatformFile>(PlatformFile::OpenRegularForRead(path)), nullptr);
    }
    const std::string path = tmp.WriteFile("plain.bin", "bytes");
    std::unique_ptr<PlatformFile> in(os->OpenFileForRead(path));
    ASSERT_NE(in, nullptr);
    // Whatever flags were used to open without waiting, the file handed out must be back in
    // ordinary blocking mode.
    EXPECT_EQ(fcntl(in->Handle(), F_GETFL) & O_NONBLOCK, 0);
    // Eight zeroed bytes for a five-byte file: the read comes back short with 5, and the zero
    // after it ends the string compared below.
    char buffer[8] = {};
    EXPECT_EQ(in->Read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer), "bytes");
}

TEST_F(OsServicesTest, EnsureFolderCreatesOnlyUnderTheConfigurationFolder) {
    // None of the three levels exists yet, so one call has to make the whole chain.
    std::string deep = config + "/one/two/three";
    EXPECT_TRUE(os->EnsureFolder(deep));
    struct stat st;
    EXPECT_EQ(::stat(deep.c_str(), &st), 0);
    std::string outside = tmp.Path() + "/a/b/c";
    EXPECT_FALSE(os->EnsureFolder(outside));
    // The topmost missing folder is the one looked at, so a call that made some levels before
    // refusing would be caught.
    EXPECT_NE(::stat((tmp.Path() + "/a").c_str(), &st), 0);
}

TEST_F(OsServicesTest, AnEnvironmentReferenceExpandsBeforeComparing) {
    ::setenv("QVX_TEST_CONFIG_HOME", config.c_str(), 1);
    // Both spellings of a reference are expanded, and the slash at the end of the second path
    // makes no difference. Without its closing brace, as in the third, the reference does not lead
    // to the root.
    EXPECT_TRUE(os->SamePath("${QVX_TEST_CONFIG_HOME}/qvxplayer", root));
    EXPECT_TRUE(os->SamePath("$QVX_TEST_CONFIG_HOME/qvxplayer/", root));
    EXPECT_FALSE(os->SamePath("${QVX_TEST_CONFIG_HOME/qvxplayer", root));
    ::unsetenv("QVX_TEST_CONFIG_HOME");
}

TEST_F(OsServicesTest, TheDotRuleSparesOnlyTheConfigurationFolderItself) {
    EXPECT_TRUE(os->SamePath(config + "/qvxplayer", root));
    // A path with a forbidden dotted part is not even the same as itself, so false here means
    // refused as well as different. The .config part is spared; .qvxplayer below it is not.
    EXPECT_FALSE(os->SamePath(config + "/.qvxplayer", config + "/.qvxplayer"));
    EXPECT_FALSE(os->SamePath(config + "/qvxplayer/..", config));
    const std::string outside = tmp.Path() + "/.elsewhere/file.sol";
    EXPECT_FALSE(os->SamePath(outside, outside));
    // Without dotted parts, doubled slashes and one at the end are ignored, even outside the
    // configuration folder.
    EXPECT_TRUE(os->SamePath(tmp.Path() + "/elsewhere", tmp.Path() + "//elsewhere/"));
}

TEST_F(OsServicesTest, SmallServices) {
    EXPECT_EQ(os->VolumeSafeName("C:/games"), "C_VOL/games");
    std::string file = tmp.WriteFile(".config/qvxplayer/t.txt", "x");
    // Both times are set to one second after 1970; the service reports milliseconds, hence 1000.
    struct utimbuf times = {1, 1};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    double created = 0, modified = 0;
    EXPECT_TRUE(os->GetFileTimes(file, &created, &modified));
    EXPECT_EQ(modified, 1000.0);

    int32_t kind = -1;
    std::string name;
    // Opening already delivers the first entry in kind and name, so the loop looks before it asks
    // for the next; a plain while loop would skip that entry. The enumerator is given back through
    // CloseFolder, not deleted here.
    FolderEnumerator* e = os->OpenFolder(root + "/#SharedObjects", &kind, &name);
    ASSERT_NE(e, nullptr);
    bool sawFolder = false;
    do {
        if (name == "abc") sawFolder = kind == FolderEnumerator::kFolder;
        if (name == "..") {
            EXPECT_EQ(kind, FolderEnumerator::kDotDot);
        }
    } while (os->NextFolderEntry(e, &kind, &name));
    os->CloseFolder(e);
    EXPECT_TRUE(sawFolder);
    EXPECT_EQ(os->OpenFolder(root + "/missing", &kind, &name), nullptr);

    std::unique_ptr<PlatformFile> temp(os->CreateTemporaryFile());
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->Write("abc", 3), 3);
    EXPECT_EQ(temp->Size(), 3);
}

// Folders: the current one moves, only an empty settings folder is removed, and the
// program and system folders are where this system keeps them.
TEST_F(OsServicesTest, CurrentProgramAndSystemFoldersAndFolderRemoval) {
    // The current folder belongs to the whole process, so it is kept here and put back before the
    // temporary folder goes away and other tests run.
    std::string before;
    ASSERT_TRUE(os->GetCurrentFolder(&before));
    EXPECT_TRUE(os->SetCurrentFolder(root));
    std::string now;
    EXPECT_TRUE(os->GetCurrentFolder(&now));
    EXPECT_EQ(now, root);
    EXPECT_FALSE(os->SetCurrentFolder(root + "/missing"));
    EXPECT_TRUE(os->SetCurrentFolder(before));

    // The order matters: #SharedObjects still holds abc and is refused, while abc itself is empty
    // and can go.
    EXPECT_FALSE(os->RemoveFolder(root + "/#SharedObjects")) << "not empty";
    EXPECT_TRUE(os->RemoveFolder(root + "/#SharedObjects/abc"));
    EXPECT_FALSE(os->FileExists(root + "/#SharedObjects/abc"));
    std::string outside = tmp.Path() + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    EXPECT_FALSE(os->RemoveFolder(outside)) << "outside the settings folder";

    std::string program, system;
    ASSERT_TRUE(os->GetModulePath(&program));
    EXPECT_NE(program.find("tests_platform"), std::string::npos) << program;
    ASSERT_TRUE(os->GetSystemFolder(&system));
    EXPECT_EQ(system, "/etc");
}

TEST(OsServicesRegistry, DwordsAreReadUnderTheirRootAndKey) {
    MemoryRegistryStore store;
    OsServices os(std::string(), &store);
    // The store keeps one flat name made of root, key and value name joined by backslashes. Root 1
    // stands for CurrentUser, so the key and "Level" lead to the 7 written here; root 0 finds
    // nothing under the same key.
    ASSERT_TRUE(store.WriteDword("CurrentUser\\Software\\Player\\Level", 7));
    uint32_t value = 0;
    EXPECT_TRUE(os.ReadRegistryDword(1, "Software\\Player", "Level", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(os.ReadRegistryDword(0, "Software\\Player", "Level", &value)) << "another root";
    OsServices none;
    EXPECT_FALSE(none.ReadRegistryDword(1, "Software\\Player", "Level", &value)) << "no store";
}

TEST(OsServicesDefault, TheSettingsRootIsUnderTheConfigurationHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. The pointer is later tested
    // only for null, to tell a variable that was unset from one that was set to nothing.
    std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
    OsServices os;
    std::string path;
    EXPECT_TRUE(os.GetSettingsFolder(&path));
    EXPECT_EQ(path, "/home/someone/.cfg/qvxplayer");
    if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

namespace {

// A program folder with a script that leaves a mark in its working folder, a file that
// is no program, a sub-folder and links in and out of it; the folder beside it holds
// what no name may reach.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tmp.Path() + "/qxcommand";
        tmp.WriteFile("qxcommand/mark.sh", "#!/bin/sh\necho ran > marked\n");
        tmp.WriteFile("qxcommand/a b", "#!/bin/sh\n");
        tmp.WriteFile("qxcommand/mark..sh", "#!/bin/sh\n");
        tmp.WriteFile("qxcommand/sub/inner.sh", "#!/bin/sh\n");
        tmp.WriteFile("outside/escape.sh", "#!/bin/sh\n");
        // The script is started directly as a program, so it needs the execute permission.
        ASSERT_EQ(::chmod((folder + "/mark.sh").c_str(), 0700), 0);
        ASSERT_EQ(::symlink((tmp.Path() + "/outside/escape.sh").c_str(), (folder + "/out.sh").c_str()), 0);
        // A relative target is resolved from the link's own folder, whatever the working folder
        // is: alias.sh leads to mark.sh beside it, deeper.sh to a file one level down.
        ASSERT_EQ(::symlink("mark.sh", (folder + "/alias.sh").c_str()), 0);
        ASSERT_EQ(::symlink("sub/inner.sh", (folder + "/deeper.sh").c_str()), 0);
    }
    TempFolder tmp;
    std::string folder;
};

}  // namespace

TEST_F(ProgramFolderTest, OnlyABareNameOfAFileInTheFolderIsFound) {
    struct Case {
        std::string name;
        bool found;
        const char* file;  // what the path names when found
    };
    // Several refused names do exist as files, such as "a b", "mark..sh" and "sub/inner.sh", so
    // their refusal comes from the form of the name and not from a failed lookup.
    const Case cases[] = {
        {"mark.sh", true, "mark.sh"},
        {"alias.sh", true, "mark.sh"},  // a link that stays inside
        {"out.sh", false, nullptr},     // a link out of the folder
        {"deeper.sh", false, nullptr},  // a link into a sub-folder
        {"../outside/escape.sh", false, nullptr},
        {"..", false, nullptr},
        {"mark..sh", false, nullptr},  // ".." anywhere in a name refuses it
        {".", false, nullptr},
        {"", false, nullptr},
        {tmp.Path() + "/outside/escape.sh", false, nullptr},
        {"sub/inner.sh", false, nullptr},
        {"sub", false, nullptr},  // a folder
        {"a b", false, nullptr},
        {"mark.sh;id", false, nullptr},
        {"missing.sh", false, nullptr},
        {"mark\xc3\xa9.sh", false, nullptr},
    };
    for (const Case& c : cases) {
        // Given a value first, to show that a failed search leaves the caller's string alone.
        std::string path = "untouched";
        EXPECT_EQ(OsServices::FindProgramInFolder(folder, c.name, &path), c.found) << '"' << c.name << '"';
        char real[PATH_MAX];
        ASSERT_NE(::realpath(folder.c_str(), real), nullptr);
        // The path comes back resolved: the folder as realpath gives it, and for alias.sh the name
        // of its target, mark.sh.
        EXPECT_EQ(path, c.found ? std::string(real) + "/" + c.file : "untouched") << '"' << c.name << '"';
    }
    // A folder that does not exist has no programs.
    std::string path;
    EXPECT_FALSE(OsServices::FindProgramInFolder(tmp.Path() + "/absent", "mark.sh", &path));
}

TEST_F(ProgramFolderTest, TheFoundProgramRunsInItsFolder) {
    std::string path;
    ASSERT_TRUE(OsServices::FindProgramInFolder(folder, "mark.sh", &path));
    // The second argument is the working folder. The script writes to the relative name marked, so
    // finding that file in the folder proves where it ran.
    const int32_t pid = SpawnProcess({path}, folder);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 5000), 0);
    EXPECT_EQ(TempFolder::ReadFile(folder + "/marked"), "ran\n");
}
