#include <gtest/gtest.h>

#include "foundation/GarbageCollector.h"
#include "foundation/GeneralHeap.h"
#include "foundation/PageHeap.h"
#include "security/CharsetTable.h"
#include "security/CoreGlobals.h"

namespace {

TEST(CoreGlobals, PlatformSetupAndReleaseMayEachRunTwice) {
    CoreGlobals globals;
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
    globals.PlatformRelease();  // before any set-up: nothing
    EXPECT_FALSE(globals.IsPlatformSetUp());

    globals.PlatformSetup();
    EXPECT_EQ(CoreGlobals::Current(), &globals);
    EXPECT_EQ(globals.isWindows2000OrLater, 1);
    EXPECT_GT(globals.processorSpeedMhz, 0);
    ASSERT_TRUE(globals.AddFontName("Serif Sans", 1));
    globals.PlatformSetup();  // again: the font names survive
    uint8_t flag = 0;
    EXPECT_TRUE(globals.FindFontName("Serif Sans", &flag));
    EXPECT_EQ(flag, 1);

    globals.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
    EXPECT_FALSE(globals.FindFontName("Serif Sans", &flag));
    globals.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);

    // A new set-up starts an empty table again.
    globals.PlatformSetup();
    EXPECT_FALSE(globals.FindFontName("Serif Sans", &flag));
    globals.PlatformRelease();
}

TEST(CoreGlobals, ReleaseOfAnotherRecordKeepsTheCurrentOne) {
    CoreGlobals first;
    CoreGlobals second;
    first.PlatformSetup();
    second.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), &first);
    first.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
}

TEST(CoreGlobals, TheFirstAcquisitionSetsUpAndTheLastReleaseTearsDown) {
    CoreGlobals globals;
    globals.Acquire();
    globals.Acquire();
    EXPECT_EQ(globals.UseCount(), 2);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    EXPECT_EQ(CoreGlobals::Current(), &globals);
    ASSERT_TRUE(globals.AddFontName("Mono", 0));

    globals.Release();  // one player left: nothing goes
    EXPECT_EQ(globals.UseCount(), 1);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    EXPECT_TRUE(globals.FindFontName("Mono", nullptr));

    globals.Release();
    EXPECT_EQ(globals.UseCount(), 0);
    EXPECT_FALSE(globals.IsPlatformSetUp());
    EXPECT_EQ(CoreGlobals::Current(), nullptr);

    // A release too many leaves the count at 0; the next acquisition sets up again.
    globals.Release();
    EXPECT_EQ(globals.UseCount(), 0);
    globals.Acquire();
    EXPECT_EQ(globals.UseCount(), 1);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    globals.Release();
}

TEST(CoreGlobals, FontNamesAreCaseSensitiveAndTakeTheLastFlag) {
    CoreGlobals globals;
    EXPECT_FALSE(globals.FindFontName("Any", nullptr));
    EXPECT_FALSE(globals.AddFontName(nullptr, 1));
    ASSERT_TRUE(globals.AddFontName("Body", 1));
    ASSERT_TRUE(globals.AddFontName("Body", 0));
    uint8_t flag = 9;
    EXPECT_TRUE(globals.FindFontName("Body", &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(globals.FindFontName("body", &flag));
    EXPECT_FALSE(globals.FindFontName("BODY", nullptr));
}

TEST(CoreGlobals, TrustFlagIsOneAfterTheFirstAcquisitionUnlessSetBefore) {
    struct Case {
        bool setBefore;
        uint8_t before;
        bool fix;
        uint8_t later;
        uint8_t expected;
    };
    const Case cases[] = {
        {false, 0, false, 0, 0},  // acquisition sets 1, a later 0 is stored
        {true, 0, false, 1, 1},   // the program's own movie: 0 kept by the acquisition, a later 1 stored
        {true, 0, true, 1, 0},    // fixed at 0: a later 1 has no effect
        {true, 1, true, 0, 1},    // the plain player: 1 fixed
    };
    for (const Case& c : cases) {
        CoreGlobals globals;
        if (c.setBefore) {
            globals.GetTrustFlags()->Set(c.before);
            if (c.fix) globals.GetTrustFlags()->isFixed = 1;
        }
        globals.Acquire();
        LocalTrustFlags* flags = globals.GetTrustFlags();
        ASSERT_NE(flags, nullptr);
        EXPECT_EQ(flags->isSet, 1);
        EXPECT_EQ(flags->enforceLocalSandbox, c.setBefore ? c.before : 1);
        flags->Set(c.later);
        EXPECT_EQ(flags->enforceLocalSandbox, c.expected);
        globals.Release();
    }
}

}  // namespace

namespace {

// Names of loaded text's character sets, compared without regard to case.
TEST(CharsetTable, NamesGiveTheirCodePages) {
    CoreGlobals globals;
    globals.Acquire();
    CharsetTable* table = globals.GetCharsetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsComplete());
    EXPECT_EQ(globals.GetCharsetTable(), table) << "made once";
    struct {
        const char* name;
        uint16_t codePage;
    } const cases[] = {
        {"UTF-8", 65001},       {"utf8", 65001},     {"Shift_JIS", 932},    {"x-sjis", 932},
        {"ISO-8859-1", 28591},  {"Latin1", 28591},   {"windows-1252", 1252}, {"Big5", 950},
        {"euc-kr", 51949},      {"koi8-r", 20866},   {"utf-9", 0},          {"", 0},
        {"iso-8859-1 ", 0},     {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(table->CodePageOf(c.name), c.codePage) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(CharsetTable::NameOf(932), "shift_jis");
    EXPECT_STREQ(CharsetTable::NameOf(28591), "iso-8859-1");
    EXPECT_EQ(CharsetTable::NameOf(12345), nullptr);
    globals.Release();
}

}  // namespace

#include "platform/NetworkService.h"
#include "platform/ProxyService.h"
#include "platform/SecurityLocations.h"
#include "platform/TransferRegistry.h"
#include "security/CaptureService.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityEnvironment.h"
#include "security/UrlPolicy.h"

namespace {

// The services come with the first acquisition and go with the last release; a second
// player's release in between changes nothing, and the new network service is the one
// new transfers use.
TEST(CoreGlobals, ServicesLiveFromTheFirstAcquisitionToTheLastRelease) {
    CoreGlobals globals;
    EXPECT_EQ(globals.GetNetworkService(), nullptr);
    EXPECT_EQ(globals.GetCaptureService(), nullptr);
    EXPECT_EQ(globals.GetProxyService(), nullptr);
    EXPECT_EQ(globals.GetRequestRegistry(), nullptr);
    globals.Acquire();
    NetworkService* network = globals.GetNetworkService();
    ASSERT_NE(network, nullptr);
    ASSERT_NE(globals.GetCaptureService(), nullptr);
    ASSERT_NE(globals.GetProxyService(), nullptr);
    ASSERT_NE(globals.GetRequestRegistry(), nullptr);
    EXPECT_EQ(NetworkService::Current(), network);
    EXPECT_EQ(network->Registry(), globals.GetRequestRegistry());
    EXPECT_EQ(network->Proxies(), globals.GetProxyService());
    EXPECT_EQ(globals.GetCaptureService()->Globals(), &globals);
    std::shared_ptr<TransferTicket> ticket = globals.GetRequestRegistry()->Register();

    globals.Acquire();
    globals.Release();
    EXPECT_EQ(globals.GetNetworkService(), network);
    EXPECT_FALSE(ticket->Closed());

    globals.Release();
    // A worker still holding its ticket now finds it closed.
    EXPECT_TRUE(ticket->Closed());
    EXPECT_EQ(globals.GetNetworkService(), nullptr);
    EXPECT_EQ(globals.GetCaptureService(), nullptr);
    EXPECT_EQ(globals.GetRequestRegistry(), nullptr);
    EXPECT_EQ(NetworkService::Current(), nullptr);

    // A new acquisition makes fresh services with an open registry.
    globals.Acquire();
    ASSERT_NE(globals.GetRequestRegistry(), nullptr);
    EXPECT_FALSE(globals.GetRequestRegistry()->Register()->Closed());
    globals.Release();
}

// The record destroyed while still held closes its transfers all the same.
TEST(CoreGlobals, DestroyingAHeldRecordClosesItsTransfers) {
    std::shared_ptr<TransferTicket> ticket;
    {
        CoreGlobals globals;
        globals.Acquire();
        ticket = globals.GetRequestRegistry()->Register();
    }
    EXPECT_TRUE(ticket->Closed());
    EXPECT_EQ(NetworkService::Current(), nullptr);
}

class CountingClient : public CaptureClient {
public:
    void OnCaptureSettingsChanged() override { changes++; }
    int32_t changes = 0;
};

TEST(CaptureService, LinkedClientsHearOfChangedSettings) {
    CoreGlobals globals;
    globals.Acquire();
    CaptureService& capture = *globals.GetCaptureService();
    CountingClient a, b, never;
    capture.Link(&a);
    capture.Link(&b);
    capture.Link(&a);  // twice: still once in the list
    capture.Unlink(&never);
    EXPECT_EQ(capture.Count(), 2);
    capture.NotifySettingsChanged();
    capture.Unlink(&a);
    capture.NotifySettingsChanged();
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(b.changes, 2);
    EXPECT_EQ(never.changes, 0);
    EXPECT_EQ(capture.Count(), 1);
    // The last release lets the remaining client go; it can link to the next service.
    globals.Release();
    globals.Acquire();
    globals.GetCaptureService()->Link(&b);
    EXPECT_EQ(globals.GetCaptureService()->Count(), 1);
    globals.Release();
}

// What the program does to the trust switch at start, and what a movie can change after
// the first sandbox decision: a program that carries its own movie leaves the switch at 0
// until then, the plain player fixes 1 at once.
TEST(CoreGlobals, TrustSwitchOfTheProgramAndItsFirstSandboxDecision) {
    struct Case {
        const char* name;
        uint8_t startValue;
        bool fixAtStart;
        uint8_t laterValue;
        int32_t localType;
    };
    const Case cases[] = {
        {"carries its movie", 0, false, 1, kSandboxLocalTrusted},
        {"plain player", 1, true, 0, kSandboxLocalWithFile},
    };
    // No configuration and no trust files: the switch alone decides.
    const SecurityLocations nowhere{"/nonexistent/qvx-test/etc", "/nonexistent/qvx-test/data"};
    OverrideSecurityLocations(&nowhere);
    for (const Case& c : cases) {
        CoreGlobals globals;
        globals.Acquire();
        LocalTrustFlags* flags = globals.GetTrustFlags();
        flags->Set(c.startValue);
        if (c.fixAtStart) flags->isFixed = 1;
        EXPECT_EQ(flags->isFixed, c.fixAtStart ? 1 : 0) << c.name;
        SecurityEnvironment environment(&globals);
        SecurityContextTable table(environment);
        ASSERT_NE(table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, false, 1), nullptr);
        EXPECT_EQ(flags->isFixed, 1) << c.name;
        flags->Set(c.laterValue);  // no effect after the decision
        EXPECT_EQ(flags->enforceLocalSandbox, c.startValue) << c.name;
        SecurityContext* local = table.FindOrCreateWithVersion("file:///nowhere/trusted/m.qvx", 9, false, 1);
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->GetSandboxType(), c.localType) << c.name;
        globals.Release();
    }
    OverrideSecurityLocations(nullptr);
}

TEST(InitMemory, SetsTheCollectorsGrowthThresholdAndMakesTheHeaps) {
    GarbageCollector::minimumHeapPages = 1;
    InitMemory();
    EXPECT_EQ(GarbageCollector::minimumHeapPages, kCollectorGrowthPages);
    EXPECT_GE(PageHeap::Global().CommittedPages(), kPageHeapStartPages);
    void* block = GeneralHeap::Global().Allocate(100);
    EXPECT_NE(block, nullptr);
    GeneralHeap::Global().Free(block);
}

}  // namespace
