// The program keeps its settings in the file store of its settings folder,
// $XDG_CONFIG_HOME/qvxplayer: what one run writes, the next one reads. A settings folder
// the player may not write in is said on stderr, and nothing is written through it.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/StagedFile.h"
#include "platform/OsServices.h"
#include "platform/RegistryStore.h"
#include "platform/TestWindow.h"
#include "shell/PlayerApplication.h"
#include "shell/PlayerCommands.h"
#include "support/PlayerFixtures.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class PlayerSettingsTest : public PlayerTest {
protected:
    void SetUp() override {
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) previous = saved;
        hadPrevious = std::getenv("XDG_CONFIG_HOME") != nullptr;
        config = folder + "/config";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        if (hadPrevious) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }

    // One run of the program with no movie, ended by File > Quit.
    int32_t RunOnce() {
        TestWindow window;
        Message quit;
        quit.id = WindowMessage::kCommand;
        quit.wParam = PlayerCommand::kExit;
        window.Queue().PostMessage(quit);
        return RunPlayerProgram(window, std::string());
    }

    // The command the settings give for opening web pages; empty when there is none.
    std::string PageCommand(RegistryStore& store) {
        OsServices os(config, &store);
        std::string pageClass, command;
        if (!os.ReadRegistryString(OsServices::kClassesRoot, ".htm", nullptr, &pageClass)) return std::string();
        os.ReadRegistryString(OsServices::kClassesRoot, pageClass + "\\shell\\open\\command", nullptr, &command);
        return command;
    }
    void SetPageCommand(RegistryStore& store, const std::string& command) {
        OsServices os(config, &store);
        std::string pageClass;
        ASSERT_TRUE(os.ReadRegistryString(OsServices::kClassesRoot, ".htm", nullptr, &pageClass));
        ASSERT_TRUE(os.WriteRegistryString(OsServices::kClassesRoot, pageClass + "\\shell\\open\\command", nullptr,
                                           command));
    }
    std::string StoreFile() const { return config + "/qvxplayer/" + FileRegistryStore::kFileName; }

    std::string config;
    std::string previous;
    bool hadPrevious = false;
};

TEST_F(PlayerSettingsTest, WhatOneRunWritesTheNextReads) {
    EXPECT_EQ(RunOnce(), 0);
    OsServices files(config);
    {
        FileRegistryStore store(StoreFile(), files);
        EXPECT_EQ(PageCommand(store), "xdg-open \"%1\"");
        // The user chose another browser between the runs.
        SetPageCommand(store, "my-browser --new-tab \"%1\"");
    }
    EXPECT_EQ(RunOnce(), 0);
    FileRegistryStore store(StoreFile(), files);
    EXPECT_EQ(PageCommand(store), "my-browser --new-tab \"%1\"");
}

// Without XDG_CONFIG_HOME the settings live in ~/.config/qvxplayer: a dotted folder that
// the path rules must not refuse.
TEST_F(PlayerSettingsTest, WithoutTheConfigurationHomeTheyAreKeptUnderTheHomeFolder) {
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome ? savedHome : "";
    const std::string home = folder + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunOnce(), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (savedHome) ::setenv("HOME", keepHome.c_str(), 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(printed.find("settings are not kept"), std::string::npos) << printed;
    struct stat st;
    EXPECT_EQ(::stat((home + "/.config/qvxplayer/" + FileRegistryStore::kFileName).c_str(), &st), 0);
}

TEST_F(PlayerSettingsTest, ALinkedSettingsFolderIsSaidAndNotWrittenThrough) {
    const std::string elsewhere = folder + "/elsewhere";
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (config + "/qvxplayer").c_str()), 0);
    // Settings left where the link points stay as they are.
    const std::string stored = elsewhere + "/" + FileRegistryStore::kFileName;
    {
        FileRegistryStore store(stored, PosixStagingFileSystem::Instance());
        ASSERT_TRUE(store.WriteString("CurrentUser\\Someone\\Else", "theirs"));
    }
    const std::string before = ReadWhole(stored);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunOnce(), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("qvxplayer: the settings are not kept: " + config + "/qvxplayer is not a folder"),
              std::string::npos)
        << printed;
    EXPECT_EQ(ReadWhole(stored), before);
    DIR* dir = opendir(elsewhere.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (struct dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(entries, 1);
}

}  // namespace
