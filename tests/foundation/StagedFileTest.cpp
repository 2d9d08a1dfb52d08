/*
 * Checks that a file is replaced through a temporary one in the same folder: Begin creates it,
 * Write fills it, and Commit renames it over the target, which keeps its old content until then.
 * Each test works on real files in a new folder and looks at what is left after success, a refused
 * rename, Discard or destruction.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/StagedFile.h"

namespace {

// A file that cannot be opened reads as an empty string, so use Exists to tell a missing file from
// an empty one.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    // Unlike stat, lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

class StagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("QVX_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        // The result is ignored because the root usually exists already; if it cannot be used,
        // mkdtemp fails below.
        mkdir(root.c_str(), 0777);
        folder = root + "/staged-XXXXXX";
        // mkdtemp overwrites the X characters in place, so folder holds the real name afterwards.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
    }
    void TearDown() override {
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder;
    PosixStagingFileSystem& fs = PosixStagingFileSystem::Instance();
};

// Refuses the final rename.
class RefusingFileSystem : public PosixStagingFileSystem {
public:
    // All other operations stay real, so the temporary file does exist and has to be removed after
    // the refusal.
    bool Replace(const PathString&, const PathString&) override { return false; }
};

}  // namespace

TEST_F(StagedFileTest, CommitReplacesTheOldFileInOneStep) {
    std::string target = folder + "/save.dat";
    std::ofstream(target) << "old";
    StagedFile file{PathString(target.c_str())};
    ASSERT_TRUE(file.Begin(fs));
    EXPECT_EQ(std::string(file.TemporaryPath().GetUtf8()), folder + "/KibraTmp0.tmp");
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_TRUE(file.Commit(fs));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(Exists(folder + "/KibraTmp0.tmp"));
}

TEST_F(StagedFileTest, FailedCommitKeepsTheOldFileAndDropsTheTemporary) {
    std::string target = folder + "/save.dat";
    std::ofstream(target) << "old";
    RefusingFileSystem refusing;
    StagedFile file{PathString(target.c_str())};
    ASSERT_TRUE(file.Begin(refusing));
    file.Write("new", 3);
    EXPECT_FALSE(file.Commit(refusing));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_FALSE(Exists(folder + "/KibraTmp0.tmp"));
    EXPECT_TRUE(file.TemporaryPath().IsEmpty());
}

TEST_F(StagedFileTest, TakenNamesAndPlantedLinksAreSkipped) {
    std::ofstream(folder + "/KibraTmp0.tmp") << "someone else's";
    std::string victim = folder + "/victim";
    std::ofstream(victim) << "keep";
    // Writing through this link would change the victim file. A link counts as a taken name, so
    // the numbering moves on to 2.
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/KibraTmp1.tmp").c_str()), 0);
    PathString temp;
    int handle = -1;
    ASSERT_TRUE(MakeUniqueTempFile(fs, PathString((folder + "/out.bin").c_str()), &temp, &handle));
    EXPECT_EQ(std::string(temp.GetUtf8()), folder + "/KibraTmp2.tmp");
    fs.Write(handle, "x", 1);
    fs.Close(handle);
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(ReadFile(folder + "/KibraTmp0.tmp"), "someone else's");
}

TEST_F(StagedFileTest, TargetWithoutFolderOrMissingFolderFailsAtOnce) {
    PathString temp;
    int handle = -1;
    // Without a separator there is no folder in which to put the temporary file.
    EXPECT_FALSE(MakeUniqueTempFile(fs, PathString("bare-name"), &temp, &handle));
    EXPECT_TRUE(temp.IsEmpty());
    EXPECT_FALSE(MakeUniqueTempFile(fs, PathString((folder + "/no/such/x").c_str()), &temp, &handle));
}

TEST_F(StagedFileTest, DiscardAndDestructionRemoveTheTemporaryFile) {
    std::string target = folder + "/d.dat";
    {
        StagedFile file{PathString(target.c_str())};
        ASSERT_TRUE(file.Begin(fs));
        EXPECT_TRUE(Exists(folder + "/KibraTmp0.tmp"));
        file.Discard(fs);
        EXPECT_FALSE(Exists(folder + "/KibraTmp0.tmp"));
        // This one is neither committed nor discarded, so the destructor has to remove it at the
        // closing brace.
        ASSERT_TRUE(file.Begin(fs));
    }
    EXPECT_FALSE(Exists(folder + "/KibraTmp0.tmp"));
    EXPECT_FALSE(Exists(target));
}
