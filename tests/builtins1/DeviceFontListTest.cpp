// The text field class's device font list reaches the administrator's setting through
// the player: the same fonts the platform lists, or none when the setting hides them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtins1/ArrayNatives.h"
#include "builtins1/TextFieldNatives.h"
#include "foundation/TextHelpers.h"
#include "platform/DeviceFont.h"
#include "platform/SecurityLocations.h"
#include "platform/TempFolder.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/NativeCall.h"
#include "security/CoreGlobals.h"

namespace {

class DeviceFontListTest : public ::testing::Test {
protected:
    void TearDown() override {
        player.reset();
        if (globals) globals->Release();
        OverrideSecurityLocations(nullptr);
    }
    // A player made while the core globals hold the configuration text.
    HeadlessMoviePlayer& PlayerWith(const std::string& config) {
        root.WriteFile("etc/Tarnovel/Kibra/qpt.cfg", config);
        SecurityLocations where{root.Path() + "/etc", root.Path() + "/data"};
        OverrideSecurityLocations(&where);
        globals = std::make_unique<CoreGlobals>();
        globals->Acquire();
        player = std::make_unique<HeadlessMoviePlayer>();
        return *player;
    }
    // The names of the list the native answers.
    std::vector<std::string> FontList(HeadlessMoviePlayer& p) {
        NativeCall call;
        call.player = &p;
        call.methodIndex = kTextFieldFontList;
        TextFieldDispatcher(call);
        std::vector<std::string> names;
        ActionObject* array = call.result.IsObject() ? call.result.GetObject() : nullptr;
        EXPECT_NE(array, nullptr) << "an array, also when it is empty";
        for (int32_t i = 0; array; ++i) {
            ScriptValue v = ElementOf(&p, array, i);
            if (v.IsUndefined()) break;
            char* text = p.script.ValueToCString(v);
            names.push_back(text ? text : "");
            FreeText(text);
        }
        return names;
    }

    TempFolder root;
    std::unique_ptr<CoreGlobals> globals;
    std::unique_ptr<HeadlessMoviePlayer> player;
};

TEST_F(DeviceFontListTest, ListsThePlatformsFonts) {
    const std::vector<std::string> expected = EnumerateDeviceFonts(false);
    ASSERT_FALSE(expected.empty()) << "the test machine has fonts installed";
    EXPECT_EQ(FontList(PlayerWith("")), expected);
}

TEST_F(DeviceFontListTest, IsEmptyWhenTheAdministratorHidesThem) {
    EXPECT_TRUE(FontList(PlayerWith("DisableDeviceFontEnumeration=1\n")).empty());
}

}  // namespace
