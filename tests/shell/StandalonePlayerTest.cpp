/*
 * Checks the standalone player directly, without the application or its message loop. The tests
 * set answers on a recording window, dialogs and launcher, call one operation of the player, and
 * compare what was recorded with the value returned. Two fixtures share this pattern: one has no
 * movie, the other opens a movie file of a chosen script version. Warnings that are put off pass
 * through the player's state, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DibSurface.h"
#include "platform/OsServices.h"
#include "platform/PlayerDialogs.h"
#include "platform/RegistryStore.h"
#include "platform/SystemIdentity.h"
#include "platform/TestWindow.h"
#include "shell/StandaloneMoviePlayer.h"
#include "support/PlayerFixtures.h"
#include "system/CodePage.h"

namespace {

// Keeps the argument lists and reports success without starting a process, so the tests can
// compare whole command lines.
class RecordingLauncher : public ProcessLauncher {
public:
    bool Launch(const std::vector<std::string>& argv) override {
        launched.push_back(argv);
        return true;
    }
    std::vector<std::vector<std::string>> launched;
};

// Records the dialogs asked for and answers from what the test set.
class RecordingDialogs : public PlayerDialogs {
public:
    int32_t RunSecurityWarning(PlatformWindow* owner, const SecurityWarningRequest& request) override {
        owners.push_back(owner);
        // A copy is kept, so the request can be examined after the player's own has gone.
        warnings.push_back(request);
        return warningAnswer;
    }
    bool RunPrintDialog(PlatformWindow* owner, PrintDialogRequest& request) override {
        owners.push_back(owner);
        // Recorded before the answer overwrites it, so the tests see what the player asked and not
        // what came back.
        printRequests.push_back(request);
        // As with a cancelled dialog, the request is left as it was.
        if (!printChosen) return false;
        // The whole request is replaced, so fields a test does not set in printAnswer come back
        // with their defaults.
        request = printAnswer;
        return true;
    }
    std::vector<PlatformWindow*> owners;
    std::vector<SecurityWarningRequest> warnings;
    std::vector<PrintDialogRequest> printRequests;
    int32_t warningAnswer = 1;
    bool printChosen = false;
    PrintDialogRequest printAnswer;
};

// The player is declared last, so it is built after the objects it is given and destroyed before
// them. A new member the player points to belongs above it.
class StandalonePlayer : public ::testing::Test {
protected:
    StandalonePlayer() {
        // The members exist by now, so the player was built over a window that had not been
        // created yet. The 64 by 48 client set here is the size later tests expect.
        window.Create("player", 64, 48);
        player.SetProcessLauncher(&launcher);
        player.SetDialogs(&dialogs);
    }

    TestWindow window;
    MemoryRegistryStore registry;
    OsServices os{"/nonexistent/qvx-standalone-test", &registry};
    RecordingLauncher launcher;
    RecordingDialogs dialogs;
    StandaloneMoviePlayer player{&window, &os};
};

// Two clicks make a double click within the window system's time, not a fixed one.
TEST_F(StandalonePlayer, DoubleClickTimeIsTheWindowsSetting) {
    // The test sets a value of its own, and the test of the slow script question covers the
    // default.
    window.doubleClickTime = 250;
    EXPECT_EQ(player.DoubleClickTime(), 250u);
}

// The caption is compared as it is given, while ampersands are dropped from the menu's own texts:
// "Zoom In" matches the item "Zoom &In", but "Zoom &In" as a caption does not. "Cu" and "Cutt"
// show that neither a beginning nor a longer text is enough.
TEST_F(StandalonePlayer, ReservedCaptionsAreWholeItemTextsWithoutAmpersandsInAnyCase) {
    struct Case {
        const char* caption;
        bool reserved;
    };
    const Case cases[] = {
        {"Zoom In", true},      {"ZOOM IN", true},   {"zoom in", true},      {"Select All", true},
        {"COPY", true},         {"100%", true},      {"Quality", true},      {"Zoom", false},
        {"Zoom In Now", false}, {"Zoom &In", false}, {"", false},            {"Low", false},
        {"Cu", false},          {"Cutt", false},     {"My own item", false},
    };
    for (const Case& c : cases) {
        // Both questions have to give the same answer for these captions.
        EXPECT_EQ(player.IsShellMenuCaption(c.caption), c.reserved) << '"' << c.caption << '"';
        EXPECT_EQ(player.IsReservedMenuCaption(c.caption), c.reserved) << '"' << c.caption << '"';
    }
    // Null is accepted and is not a reserved caption.
    EXPECT_FALSE(player.IsShellMenuCaption(nullptr));
}

TEST(MenuHasItemCaption, AmpersandBeforeTheThirdLetterAndSeparators) {
    // The ampersand stands before the third letter here, so dropping just a leading one would not
    // find "PRINT FRAME".
    const std::vector<MenuItem> items = {MenuItem::Separator(), MenuItem::Command("Pr&int frame", 1),
                                         MenuItem::Popup("Mo&re", {MenuItem::Command("Hidden deeper", 2)})};
    EXPECT_TRUE(MenuHasItemCaption(items, "PRINT FRAME"));
    EXPECT_TRUE(MenuHasItemCaption(items, "more"));
    EXPECT_FALSE(MenuHasItemCaption(items, "Print"));
    // The caption of a submenu counts, as "more" shows, but the items inside it are not searched.
    EXPECT_FALSE(MenuHasItemCaption(items, "Hidden deeper"));
    // The list holds a separator, and an empty caption must not match it or anything else.
    EXPECT_FALSE(MenuHasItemCaption(items, ""));
}

// Just a clear Yes stops the script. No, a box that failed and a box closed without an answer let
// it go on.
TEST_F(StandalonePlayer, SlowScriptQuestionAnswersTheUsersChoice) {
    struct Case {
        std::vector<MessageBoxAnswer> answers;
        bool stop;
    };
    const Case cases[] = {
        {{MessageBoxAnswer::Yes}, true},
        {{MessageBoxAnswer::No}, false},
        {{MessageBoxAnswer::Failed}, false},
        {{}, false},  // the box was closed
    };
    for (const Case& c : cases) {
        // One window serves the four cases, so the record is emptied to make the count of one
        // belong to this case.
        window.asked.clear();
        // Replaces whatever answers were left. The last case leaves the queue empty, which stands
        // for the closed box.
        window.messageBoxAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(player.AskStopSlowScript(), c.stop);
        ASSERT_EQ(window.asked.size(), 1u);
        EXPECT_EQ(window.asked[0].kind, "message");
        EXPECT_EQ(window.asked[0].text, player.LoadStringResource(StandaloneMoviePlayer::kSlowScriptText));
        EXPECT_EQ(window.asked[0].caption, player.LoadStringResource(StandaloneMoviePlayer::kSlowScriptCaption));
        EXPECT_FALSE(window.asked[0].text.empty());
    }
    // Without a stage bitmap there is nothing to show again.
    EXPECT_TRUE(window.drawn.empty());
}

// The box may have covered the stage, so after the answer the player has to draw it again from its
// bitmap.
TEST_F(StandalonePlayer, SlowScriptQuestionShowsTheWholeStageAgain) {
    ASSERT_TRUE(player.view.EnsureStageBitmap(true));
    ASSERT_NE(player.view.StageBitmap(), nullptr);
    // Drops whatever making the bitmap may have drawn, so the one rectangle counted below comes
    // from the question.
    window.drawn.clear();
    window.messageBoxAnswers.push_back(MessageBoxAnswer::No);
    EXPECT_FALSE(player.AskStopSlowScript());
    EXPECT_EQ(player.DoubleClickTime(), PlatformWindow::kDefaultDoubleClickMs);
    ASSERT_EQ(window.drawn.size(), 1u);
    EXPECT_EQ(window.drawn[0].x, 0);
    EXPECT_EQ(window.drawn[0].y, 0);
    // The full 64 by 48 client and not just the part under the box.
    EXPECT_EQ(window.drawn[0].width, 64);
    EXPECT_EQ(window.drawn[0].height, 48);
}

// The box answers 1 when it was shown. Without a window it answers 0, as a later test checks.
TEST_F(StandalonePlayer, ErrorBoxUsesItsOwnTexts) {
    EXPECT_EQ(player.ShowErrorBox(), 1);
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].text, player.LoadStringResource(StandaloneMoviePlayer::kErrorText));
    EXPECT_EQ(window.asked[0].caption, player.LoadStringResource(StandaloneMoviePlayer::kErrorCaption));
    // Comparing with the resources alone would not notice both boxes sharing one text.
    EXPECT_NE(window.asked[0].text, player.LoadStringResource(StandaloneMoviePlayer::kSlowScriptText));
}

TEST_F(StandalonePlayer, StringResourcesAreShortAndMissingOnesEmpty) {
    // These five numbers have texts, and the loop after this one tries 103 and 109, the neighbours
    // on both sides. A missing number gives an empty string and no failure.
    for (int32_t id : {104, 105, 106, 107, 108}) {
        const std::string text = player.LoadStringResource(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_LE(text.size(), 511u) << id;
    }
    for (int32_t id : {0, -1, 103, 109, 9101}) EXPECT_TRUE(player.LoadStringResource(id).empty()) << id;
}

TEST_F(StandalonePlayer, CursorKindsZeroToFourAreSetOthersIgnored) {
    // The position in this array is the number the player is given, so 0 hides the cursor and 4 is
    // the text beam.
    const CursorKind kinds[] = {CursorKind::Hidden, CursorKind::Arrow, CursorKind::Hand, CursorKind::Button,
                                CursorKind::IBeam};
    // Start from a kind the first case changes.
    window.cursor = CursorKind::IBeam;
    for (int32_t kind = 0; kind <= 4; kind++) {
        EXPECT_TRUE(player.SetCursor(kind)) << kind;
        EXPECT_EQ(window.cursor, kinds[kind]) << kind;
    }
    // A refused number must leave the window alone, so the cursor is still the text beam set last
    // by the loop above.
    for (int32_t kind : {-1, 5, 100}) {
        EXPECT_FALSE(player.SetCursor(kind)) << kind;
        EXPECT_EQ(window.cursor, CursorKind::IBeam) << kind;
    }
}

// The three channels differ, so 0x12, 0x34, 0x56 must arrive as 0x123456, and a swapped order
// would show.
TEST_F(StandalonePlayer, FillWindowColorCoversTheClientInTheScreenFormat) {
    EXPECT_EQ(player.FillWindowColor(0x12, 0x34, 0x56), 1);
    ASSERT_EQ(window.drawn.size(), 1u);
    const TestWindow::Drawn& d = window.drawn[0];
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 48);
    // Checked before the loop, which would pass on an empty list. 64 times 48 is 3072 pixels.
    ASSERT_EQ(d.pixels.size(), size_t(64 * 48));
    for (uint32_t p : d.pixels) ASSERT_EQ(p & 0xFFFFFF, 0x123456u);
}

// Both objects are made with new so that the test decides the order in which they go.
TEST(StandalonePlayerClosing, TheTeardownTouchesNoWindow) {
    // The window goes first, as a program's members may; the player's teardown must not
    // reach it (ASan reports a use after free otherwise).
    TestWindow* window = new TestWindow;
    window->Create("player", 64, 48);
    StandaloneMoviePlayer* player = new StandaloneMoviePlayer(window, nullptr);
    // The stage bitmap gives the teardown something to release that was made for this window.
    ASSERT_TRUE(player->view.EnsureStageBitmap(true));
    PixelRect rect;
    EXPECT_EQ(player->GetClientRect(rect), 1);
    // From here on the player holds a pointer to a window that is gone, and nothing but its
    // destructor may be called.
    delete window;
    delete player;
}

// With neither a window nor OS services the player must still answer: the calls report 0 or false
// and the rectangle stays empty.
TEST(StandalonePlayerWithoutWindow, AnswersTheNeutralValues) {
    StandaloneMoviePlayer player(nullptr, nullptr);
    PixelRect rect;
    EXPECT_EQ(player.GetClientRect(rect), 0);
    EXPECT_TRUE(rect.IsEmpty());
    EXPECT_EQ(player.FillWindowColor(1, 2, 3), 0);
    EXPECT_FALSE(player.SetCursor(1));
    EXPECT_FALSE(player.AskStopSlowScript());
    EXPECT_EQ(player.ShowErrorBox(), 0);
    EXPECT_FALSE(player.OpenUrlInBrowser("http://a.test/", nullptr, nullptr, 0, nullptr, nullptr));
    // No dialog can be made: the warning goes on.
    EXPECT_EQ(player.ShowHostDialog("/movie.qvx", "a.test", nullptr), 1);
}

TEST_F(StandalonePlayer, ClientAndDrawableRectanglesAreTheWindowsClient) {
    // Changed after the window was created at 64 by 48, so a size remembered from then would fail.
    window.SetClientSize(300, 200);
    PixelRect client, drawable;
    EXPECT_EQ(player.GetClientRect(client), 1);
    EXPECT_EQ(player.GetDrawableRect(drawable), 1);
    for (const PixelRect& r : {client, drawable}) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 300);
        EXPECT_EQ(r.bottom, 200);
    }
    EXPECT_EQ(player.GetPlatformPlayer(), static_cast<void*>(&player));
    // The window comes back as the same object and not as a wrapper round it.
    EXPECT_EQ(player.GetWindow(), &window);
}

TEST_F(StandalonePlayer, OpenUrlInBrowserSendsUrlAndPostDataIgnoringTheWindowName) {
    // A null URL is refused before anything is launched, which is why two launches and not three
    // are counted below.
    EXPECT_FALSE(player.OpenUrlInBrowser(nullptr, "_blank", nullptr, 0, nullptr, nullptr));
    // Four bytes, but the call passes a length of 3, so the x must not reach the browser.
    const uint8_t post[] = {'q', '=', '1', 'x'};
    EXPECT_TRUE(player.OpenUrlInBrowser("http://a.test/s", "_kibra00000000", post, 3, "X-H: 1", nullptr));
    EXPECT_TRUE(player.OpenUrlInBrowser("mailto:me@a.test", "other", nullptr, 0, nullptr, nullptr));
    ASSERT_EQ(launcher.launched.size(), 2u);
    // The constructor seeded the browser classes of the player's registry.
    EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", "http://a.test/s?q=1"}));
    EXPECT_EQ(launcher.launched[1], (std::vector<std::string>{"xdg-open", "mailto:me@a.test"}));
}

// Either a request for a new window or a window name is enough to send the link to the system
// browser, so the two requests carry one of these each.
TEST_F(StandalonePlayer, LinkRequestsForANewOrNamedWindowOpenTheSystemBrowser) {
    player.input.QueueLinkRequest("http://a.test/new", "", true);
    player.input.QueueLinkRequest("http://a.test/named", "side", false);
    // The same window needs the script-access check of a sandbox not there yet.
    player.input.QueueLinkRequest("http://a.test/same", "", false);
    // Queuing starts nothing by itself. The requests are handled here, in the order they were
    // queued.
    player.loading.ProcessLoadRequests(false);
    EXPECT_EQ(launcher.launched, (std::vector<std::vector<std::string>>{{"xdg-open", "http://a.test/new"},
                                                                        {"xdg-open", "http://a.test/named"}}));
}

TEST_F(StandalonePlayer, PrintDialogOpensWithTheJobsPagesAndOneCopy) {
    PrintContext job;
    // The job's page range, 2 to 7, differs from the pages chosen before, 11 to 12, so the request
    // shows which pair the dialog was opened with.
    job.firstPage = 2;
    job.lastPage = 7;
    job.fromPage = 11;
    job.toPage = 12;
    job.noPageNumbers = 1;

    // Cancelled: false, the job keeps what it had.
    EXPECT_FALSE(player.ShowPrintDialog(job));
    ASSERT_EQ(dialogs.printRequests.size(), 1u);
    const PrintDialogRequest& asked = dialogs.printRequests[0];
    EXPECT_TRUE(asked.returnPrinter);
    EXPECT_TRUE(asked.noPageNumbers);
    // The job's first and last page serve twice: as the pages offered and as the limits of what
    // may be chosen.
    EXPECT_EQ(asked.fromPage, 2);
    EXPECT_EQ(asked.minPage, 2);
    EXPECT_EQ(asked.toPage, 7);
    EXPECT_EQ(asked.maxPage, 7);
    EXPECT_EQ(asked.copies, 1);
    EXPECT_EQ(dialogs.owners[0], &window);
    // Still 11 and 12, so the dialog worked on a request of its own and cancelling wrote nothing
    // back.
    EXPECT_EQ(job.fromPage, 11);
    EXPECT_EQ(job.toPage, 12);
    EXPECT_EQ(job.printer, nullptr);

    // Chosen: the pages, the flag and the printer come back.
    int printerToken = 0;
    dialogs.printChosen = true;
    dialogs.printAnswer.fromPage = 3;
    // The largest value of 16 bits. Read as a signed number it would come back as -1.
    dialogs.printAnswer.toPage = 65535;
    dialogs.printAnswer.noPageNumbers = false;
    dialogs.printAnswer.printer = &printerToken;
    EXPECT_TRUE(player.ShowPrintDialog(job));
    EXPECT_EQ(job.fromPage, 3);
    EXPECT_EQ(job.toPage, 65535);  // taken as unsigned 16 bits
    EXPECT_EQ(job.noPageNumbers, 0);
    EXPECT_EQ(job.printer, &printerToken);
    // The choice changes the pages to print but not the range the job has.
    EXPECT_EQ(job.firstPage, 2);
    EXPECT_EQ(job.lastPage, 7);
}

TEST_F(StandalonePlayer, SecurityWarningAnswersOneOrTwo) {
    struct Case {
        int32_t dialogAnswer;
        int expected;
    };
    // The answer 2 is passed on and the other four become 1, so an unexpected number from the
    // dialog counts as 1.
    const Case cases[] = {{1, 1}, {2, 2}, {0, 1}, {-1, 1}, {7, 1}};
    for (const Case& c : cases) {
        dialogs.warningAnswer = c.dialogAnswer;
        EXPECT_EQ(player.ShowHostDialog("/m/movie.qvx", "www.a.test", nullptr), c.expected) << c.dialogAnswer;
    }
    ASSERT_EQ(dialogs.warnings.size(), 5u);
    EXPECT_EQ(dialogs.warnings[0].path, "/m/movie.qvx");
    EXPECT_EQ(dialogs.warnings[0].other, "www.a.test");
    EXPECT_FALSE(dialogs.warnings[0].otherIsPath);
    EXPECT_EQ(dialogs.warnings[0].caption, player.LoadStringResource(StandaloneMoviePlayer::kSecurityWarningCaption));
    EXPECT_EQ(dialogs.owners[0], &window);

    dialogs.warningAnswer = 2;
    // A third argument that is not null marks the other side as a path. The cases above passed
    // null and got a host name.
    EXPECT_EQ(player.ShowHostDialog("/m/movie.qvx", "/home/u/data.txt", "1"), 2);
    EXPECT_TRUE(dialogs.warnings.back().otherIsPath);
}

// A call with three nulls means: show what was put off. It answers 0 when nothing waits, which
// keeps it apart from the 1 and 2 of a real answer.
TEST_F(StandalonePlayer, DeferredWarningShowsOnceOnTheNullCall) {
    EXPECT_EQ(player.ShowHostDialog(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(dialogs.warnings.empty());

    dialogs.warningAnswer = 2;
    // Just stores the request. The dialog count checked next is still zero.
    player.DeferSecurityWarning("/m/a.qvx", "/tmp/b", true);
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_EQ(player.ShowHostDialog(nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].path, "/m/a.qvx");
    EXPECT_EQ(dialogs.warnings[0].other, "/tmp/b");
    EXPECT_TRUE(dialogs.warnings[0].otherIsPath);
    // Showing the warning used it up, so a second call finds nothing and opens no dialog.
    EXPECT_EQ(player.ShowHostDialog(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

// Which item's callback ran, by the item object it got.
std::vector<std::string> ranItems;
// Stands in for the action of an item. The item object must point to text ending in a zero, as the
// one set by Item does.
void RecordRun(void* menuObject, void* itemObject) {
    (void)menuObject;
    ranItems.push_back(static_cast<const char*>(itemObject));
}
std::vector<std::string> dispatched;
// The same for items of the second engine, which pass a target in place of an item object.
void RecordDispatch(void* ownerObject, void* targetObject) {
    (void)ownerObject;
    dispatched.push_back(static_cast<const char*>(targetObject));
}

// The caption pointer doubles as the item object, so RecordRun can say which item ran. The item
// keeps the bare pointer, so the text has to outlive it, as a literal does.
CustomMenuItem Item(const char* caption, bool separatorBefore = false) {
    CustomMenuItem item;
    item.caption = caption;
    item.separatorBefore = separatorBefore;
    item.callback = &RecordRun;
    // The cast fits the field's type. RecordRun just reads through the pointer.
    item.itemObject = const_cast<char*>(caption);
    return item;
}

TEST_F(StandalonePlayer, CustomItemsGoAboveTheStandardOnesWithSeparatorsCounted) {
    std::vector<CustomMenuItem> items = {Item("A"), Item("B", true), Item("C")};
    std::vector<MenuItem> menu = LoadPlayerMenu(StandaloneMoviePlayer::kContextMenu).front().children;
    // Taken before the insertion, so the test does not depend on how many standard items there
    // are.
    const size_t standard = menu.size();
    player.InsertCustomMenuItems(menu, items);
    // Five more entries: three items, the separator before B and the one that closes the custom
    // part.
    ASSERT_EQ(menu.size(), standard + 5);
    EXPECT_EQ(menu[0].text, "A");
    EXPECT_EQ(menu[0].commandId, 20059u);
    EXPECT_TRUE(menu[1].IsSeparator());
    EXPECT_EQ(menu[2].text, "B");
    EXPECT_EQ(menu[2].commandId, 20060u);
    EXPECT_EQ(menu[3].text, "C");
    // Numbers are 20059 plus the position. A is 0 and B is 1, then the separator asked for by B
    // takes 2, so C is 3 and gets 20062. The separator is counted after B although it stands
    // before it in the menu.
    EXPECT_EQ(menu[3].commandId, 20062u);
    EXPECT_TRUE(menu[4].IsSeparator());
    EXPECT_EQ(menu[5].text, "Zoom &In");

    ranItems.clear();
    // The positions are out of order and include the separator at 2 and numbers outside the list.
    // Just 3, 0 and 1 run something, which gives C, A, B.
    for (int32_t position : {3, 0, 1, 2, 4, -1, 99}) player.RunCustomMenuItem(items, position);
    EXPECT_EQ(ranItems, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_FALSE(player.RunCustomMenuItem(items, 2));  // the separator
    EXPECT_TRUE(player.RunCustomMenuItem(items, 3));
}

TEST_F(StandalonePlayer, HiddenAndUncaptionedItemsTakeNoPositionAndDisabledOnesAreGreyed) {
    // The first two are left out, one made invisible below and one without a caption, so "First"
    // becomes position 0.
    std::vector<CustomMenuItem> items = {Item("Hidden"), Item(""), Item("First", true), Item("Off"), Item("Last", true)};
    items[0].visible = false;
    items[3].enabled = false;
    std::vector<MenuItem> menu = {MenuItem::Command("Standard", 1)};
    player.InsertCustomMenuItems(menu, items);
    // The first shown item asks for a separator at position 0: none goes there.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].text, "First");
    EXPECT_EQ(menu[0].commandId, 20059u);
    EXPECT_EQ(menu[1].text, "Off");
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_TRUE(menu[2].IsSeparator());
    EXPECT_EQ(menu[3].text, "Last");
    // First is 0, Off is 1 and Last is 2, so its number is 20061. Neither the skipped items nor
    // the separator refused at the top moved the count.
    EXPECT_EQ(menu[3].commandId, 20061u);
    EXPECT_TRUE(menu[4].IsSeparator());
    EXPECT_EQ(menu[5].text, "Standard");

    ranItems.clear();
    for (int32_t position = 0; position < 5; position++) player.RunCustomMenuItem(items, position);
    // Off runs although it is greyed: the menu keeps it from being chosen, and running by position
    // does not look at that again. Position 3 is the separator of Last and 4 is past the end.
    EXPECT_EQ(ranItems, (std::vector<std::string>{"First", "Off", "Last"}));

    // No items shown: the menu is left as it was, with no separator.
    std::vector<CustomMenuItem> none = {items[0]};
    std::vector<MenuItem> plain = {MenuItem::Command("Standard", 1)};
    player.InsertCustomMenuItems(plain, none);
    EXPECT_EQ(plain.size(), 1u);
}

// Such an item needs its owner, its target and a dispatcher. If one of them is null, nothing runs
// and there is no falling back to the ordinary callback.
TEST_F(StandalonePlayer, SecondEngineItemsDispatchOnlyWithBothObjectsAndADispatcher) {
    int owner = 0;
    CustomMenuItem item = Item("Second");
    item.secondEngine = true;
    item.dispatch = &RecordDispatch;
    item.ownerObject = &owner;
    item.targetObject = const_cast<char*>("target");
    // Four equal copies, of which the first stays complete and the others lose one part each.
    std::vector<CustomMenuItem> cases(4, item);
    cases[1].ownerObject = nullptr;
    cases[2].targetObject = nullptr;
    cases[3].dispatch = nullptr;
    dispatched.clear();
    ranItems.clear();
    for (const CustomMenuItem& c : cases) {
        std::vector<CustomMenuItem> list = {c};
        player.RunCustomMenuItem(list, 0);
    }
    // Four rounds and one entry, so the three incomplete items did nothing.
    EXPECT_EQ(dispatched, (std::vector<std::string>{"target"}));
    EXPECT_TRUE(ranItems.empty());  // the first engine's callback is not used for them
}

// A standalone player over a movie file of its own.
class StandaloneMovie : public PlayerTest {
protected:
    StandaloneMovie() {
        window.Create("player", 64, 48);
        player.SetProcessLauncher(&launcher);
    }
    // Opens a two-frame movie of the given version and checks that the player has taken on that
    // version. A failed ASSERT in here leaves this helper but not the test that called it.
    void OpenVersion(int version) {
        const std::string path = WriteMovie(PlainMovie(2, 12, version), "v" + std::to_string(version) + ".qvx");
        player.Open(path.c_str(), true);
        ASSERT_NE(player.levels.MainMovie(), nullptr);
        ASSERT_EQ(player.GetScriptVersion(), version);
    }

    TestWindow window;
    MemoryRegistryStore registry;
    OsServices os{"/nonexistent/qvx-standalone-test", &registry};
    RecordingLauncher launcher;
    StandaloneMoviePlayer player{&window, &os};
};

TEST_F(StandaloneMovie, TheTickShowsADeferredWarningOnce) {
    RecordingDialogs dialogs;
    player.SetDialogs(&dialogs);
    OpenVersion(9);
    player.DeferSecurityWarning("/m/a.qvx", "www.a.test", false);
    // No null call is made by hand in this test, so the tick itself has to bring the waiting
    // warning up.
    player.timing.Tick(false);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].path, "/m/a.qvx");
    EXPECT_EQ(dialogs.warnings[0].other, "www.a.test");
    // A second tick must not repeat it, or the user would face the same box over and over.
    player.timing.Tick(false);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

TEST_F(StandaloneMovie, RelativeUrlsResolveAgainstTheMovieAfterTheBaseIsCleared) {
    OpenVersion(9);
    // Clearing drops a base that was set but not the movie's own address, which is what relative
    // URLs fall back to. The movie lies in folder, so "next.qvx" is looked for there.
    player.ClearBaseUrl();
    EXPECT_TRUE(player.loading.HasBaseUrl());
    Url resolved;
    player.loading.ResolveAgainstBase(resolved, "next.qvx");
    EXPECT_EQ(std::string(resolved.Text()), "file://" + folder + "/next.qvx");
}

TEST_F(StandaloneMovie, BrowserGetsUtf8WhateverTheMoviesVersion) {
    struct Case {
        int version;
        const char* url;  // as the movie's scripts hold it
        const char* argument;
    };
    // From version 6 the bytes are UTF-8 and pass unchanged. Version 5 text is converted: the byte
    // E9 is U+00E9 in Windows-1252 and becomes C3 A9, and 80 is the euro sign, U+20AC, and becomes
    // E2 82 AC.
    const Case cases[] = {
        {9, "http://a.test/caf\xC3\xA9", "http://a.test/caf\xC3\xA9"},
        {6, "http://a.test/\xE2\x82\xAC", "http://a.test/\xE2\x82\xAC"},
        // Older movies hold system code page texts (Windows-1252 here).
        {5, "http://a.test/caf\xE9", "http://a.test/caf\xC3\xA9"},
        {5, "http://a.test/\x80", "http://a.test/\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        // The same player opens one movie after another, so the conversion has to follow the
        // version of the movie open now.
        OpenVersion(c.version);
        // The launcher also outlives the round, and its list has to hold just this launch.
        launcher.launched.clear();
        EXPECT_TRUE(player.OpenUrlInBrowser(c.url, nullptr, nullptr, 0, nullptr, nullptr)) << c.version;
        ASSERT_EQ(launcher.launched.size(), 1u);
        EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", c.argument})) << c.version;
    }
}

// Restores the system code page a test changes.
class CodePageSetting {
public:
    // The old page is read in the initialiser, which runs before the body sets the new one.
    // Swapping the two would save the new page.
    explicit CodePageSetting(uint32_t codePage) : saved(SystemAnsiCodePage()) { SetSystemAnsiCodePage(codePage); }
    ~CodePageSetting() { SetSystemAnsiCodePage(saved); }

private:
    uint32_t saved;
};

TEST_F(StandalonePlayer, CapabilitiesNameTheManufacturerByVersion) {
    window.monitorWidth = 1280;
    window.monitorHeight = 1024;
    struct Case {
        int32_t version;
        const char* manufacturer;
    };
    // The name changes between 8 and 9, so both sides of that step are tried, with one version
    // further out each way.
    const Case cases[] = {{5, "Tarnovelle Windows"}, {8, "Tarnovelle Windows"}, {9, "Ormic Windows"},
                          {10, "Ormic Windows"}};
    for (const Case& c : cases) {
        PlatformCapabilities caps;
        EXPECT_TRUE(player.FillPlatformCapabilities(caps, c.version));
        EXPECT_EQ(caps.manufacturer, c.manufacturer) << c.version;
        EXPECT_EQ(caps.screenResolutionX, 1280);
        EXPECT_EQ(caps.screenResolutionY, 1024);
        EXPECT_EQ(caps.screenDpi, 72);
        EXPECT_EQ(caps.screenColor, "color");
        EXPECT_EQ(caps.pixelAspectRatio, 1.0);
        EXPECT_FALSE(caps.os.empty());
        EXPECT_EQ(caps.language, GetPlayerLanguageCode(c.version));

        // The query text always names the newer manufacturer; its blanks stay blanks. The
        // core asks for it through its own operation.
        std::string text;
        // The call goes through the base class, the way the core makes it, instead of through the
        // standalone player's own type.
        MoviePlayer& core = player;
        core.FormatPlatformCapabilities(text, c.version);
        EXPECT_EQ(text, "&M=Ormic Windows&R=1280x1024&DP=72&COL=color&AR=1.0&OS=" + GetOsName() + "&L=" +
                            GetPlayerLanguageCode(c.version) + "&IME=f")
            << c.version;
    }
}

TEST_F(StandalonePlayer, CapabilitiesReportInputMethodsForDoubleByteCodePages) {
    struct Case {
        uint32_t codePage;
        bool ime;
        const char* suffix;
    };
    const Case cases[] = {{1252, false, "&IME=f"}, {932, true, "&IME=t"}};
    for (const Case& c : cases) {
        // Lives for one round of the loop, so the page is put back before the next one, and also
        // when the ASSERT below leaves the test early.
        CodePageSetting setting(c.codePage);
        PlatformCapabilities caps;
        player.FillPlatformCapabilities(caps, 9);
        EXPECT_EQ(caps.hasIme, c.ime) << c.codePage;
        std::string text;
        player.FormatPlatformCapabilities(text, 9);
        // The suffix is six characters long, and this keeps size() - 6 from wrapping on a shorter
        // text.
        ASSERT_GE(text.size(), 6u);
        EXPECT_EQ(text.substr(text.size() - 6), c.suffix) << c.codePage;
    }
}

}  // namespace
