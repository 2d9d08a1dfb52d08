/*
 * Exercises typed key/value storage in memory and in a file, and the text format the file uses.
 * The file tests place a store under the settings root of a temporary folder, write through one
 * object and, where persistence matters, read through a second one, so the values must have come
 * from disk. Others look at the folder and the file's inode to see how a write replaces the old
 * contents. The last test feeds damaged texts to the parser and to a store.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/OsServices.h"
#include "platform/RegistryStore.h"
#include "platform/TempFolder.h"

TEST(RegistryStore, MemoryBackendKeepsTypedValues) {
    MemoryRegistryStore store;
    EXPECT_TRUE(store.WriteString("CurrentUser\\Software\\Recent\\File0", "/movies/a.qvx"));
    EXPECT_TRUE(store.WriteDword("CurrentUser\\Software\\Settings\\Quality", 2));
    std::string text;
    uint32_t number = 0;
    EXPECT_TRUE(store.ReadString("CurrentUser\\Software\\Recent\\File0", &text));
    EXPECT_EQ(text, "/movies/a.qvx");
    EXPECT_TRUE(store.ReadDword("CurrentUser\\Software\\Settings\\Quality", &number));
    EXPECT_EQ(number, 2u);
    // A value read as the other type does not exist.
    EXPECT_FALSE(store.ReadDword("CurrentUser\\Software\\Recent\\File0", &number));
    EXPECT_FALSE(store.ReadString("CurrentUser\\Software\\Settings\\Quality", &text));
    // Only File0 starts with this prefix; the Settings key is left out.
    EXPECT_EQ(store.KeysUnder("CurrentUser\\Software\\Recent\\").size(), 1u);
    EXPECT_TRUE(store.Delete("CurrentUser\\Software\\Recent\\File0"));
    EXPECT_FALSE(store.Delete("CurrentUser\\Software\\Recent\\File0"));
    // Two writes and one successful delete make three saves; the second delete found nothing and
    // so did not count.
    EXPECT_EQ(store.saves, 3);
}

TEST(RegistryStore, FileRoundTripKeepsAwkwardTexts) {
    TempFolder tmp;
    OsServices os(tmp.Path());
    ASSERT_TRUE(os.EnsureFolder(os.SettingsRoot()));
    std::string file = os.SettingsRoot() + "/" + FileRegistryStore::kFileName;
    // Tab separates fields, newline ends a record and backslash starts an escape in the file, so
    // each must be escaped to survive. The carriage return and the two-byte UTF-8 character must
    // also come back unchanged.
    const std::string awkward = "tab\there\nnew line\\back\r\xC3\xA9";
    {
        // The inner scope ends this store before the next one opens the same file.
        FileRegistryStore store(file, os);
        ASSERT_TRUE(store.WriteString("key\twith tab", awkward));
        // The largest 32-bit value must survive; one more, 4294967296, is refused by the parser
        // below.
        ASSERT_TRUE(store.WriteDword("n", 0xFFFFFFFFu));
    }
    FileRegistryStore again(file, os);
    std::string text;
    uint32_t number = 0;
    EXPECT_TRUE(again.ReadString("key\twith tab", &text));
    EXPECT_EQ(text, awkward);
    EXPECT_TRUE(again.ReadDword("n", &number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
}

TEST(RegistryStore, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    TempFolder tmp;
    OsServices os(tmp.Path());
    ASSERT_TRUE(os.EnsureFolder(os.SettingsRoot()));
    std::string file = os.SettingsRoot() + "/" + FileRegistryStore::kFileName;
    FileRegistryStore store(file, os);
    ASSERT_TRUE(store.WriteString("a", "first"));
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(store.WriteString("a", "second"));
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A new file took the old one's place (a reader holding the old one keeps it whole).
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_NE(TempFolder::ReadFile(file).find("second"), std::string::npos);
    DIR* dir = opendir(os.SettingsRoot().c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (struct dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
    closedir(dir);
    // Names starting with a dot, such as "." and "..", are skipped, so the one entry counted is
    // the store's file.
    EXPECT_EQ(entries, 1);
}

TEST(RegistryStore, TheFirstWriteMakesTheSettingsFolder) {
    TempFolder tmp;
    // Nothing has created the config folder yet, because TempFolder makes only its own root.
    OsServices os(tmp.Path() + "/config");
    const std::string file = os.SettingsRoot() + "/" + FileRegistryStore::kFileName;
    {
        FileRegistryStore store(file, os);
        EXPECT_TRUE(store.WriteString("a", "b"));
    }
    struct stat st;
    ASSERT_EQ(stat(os.SettingsRoot().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    std::string text;
    EXPECT_TRUE(FileRegistryStore(file, os).ReadString("a", &text));
    EXPECT_EQ(text, "b");
}

TEST(RegistryStore, AStoreOutsideTheSettingsRootCannotBeWritten) {
    TempFolder tmp;
    OsServices os(tmp.Path() + "/config");
    ASSERT_TRUE(os.EnsureFolder(os.SettingsRoot()));
    FileRegistryStore store(tmp.Path() + "/elsewhere.dat", os);
    EXPECT_FALSE(store.WriteString("a", "b"));
}

TEST(RegistryStore, DamagedFilesReadAsEmpty) {
    std::map<std::string, RegistryStore::Value> values;
    // The other rows hold an unknown type letter, a number with a trailing letter, a number one
    // above the 32-bit maximum, an unknown escape and a record without a value field.
    const char* const kBad[] = {
        "",                                     // no header
        "qvxplayer registry 1\ns\tkey\tvalue",  // cut last line
        "qvxplayer registry 1\nx\tkey\tvalue\n",
        "qvxplayer registry 1\nd\tkey\t12a\n",
        "qvxplayer registry 1\nd\tkey\t4294967296\n",
        "qvxplayer registry 1\ns\tkey\tbad\\q\n",
        "qvxplayer registry 1\ns\tkey only\n",
    };
    for (const char* bad : kBad) {
        EXPECT_FALSE(RegistryStore::Parse(bad, &values)) << bad;
    }
    EXPECT_TRUE(RegistryStore::Parse("qvxplayer registry 1\nd\tk\t7\n", &values));
    EXPECT_EQ(values["k"].number, 7u);

    TempFolder tmp;
    OsServices os(tmp.Path());
    std::string file = tmp.WriteFile("qvxplayer/registry.dat", "qvxplayer registry 1\ns\ta\tb");
    FileRegistryStore store(file, os);
    // The empty prefix would list any key, so no entry of the cut file was kept.
    EXPECT_TRUE(store.KeysUnder("").empty());
}
