/*
 * Exercises the player's queue of load requests and the stream and completion callbacks beside it,
 * against a player without a window and a clock the tests advance by hand. A request is filled in,
 * handed to player.loading, and later handled either by a direct ProcessLoadRequests or by a Tick
 * whose frame is due; it ends as a level, a clip's content, a shell command or nothing. The queue
 * owns what it is given, so tests read counts and references instead of the request afterwards.
 * Stream tests call StreamData, then StreamComplete or StreamClosed, and look at where the bytes
 * went.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/CountedObject.h"
#include "player/LoadRequest.h"
#include "player/UrlStream.h"
#include "player/ValueStack.h"
#include "support/PlayerFixtures.h"

namespace {

using LoadRequests = PlayerTest;

// Makes a request with plain new, so the caller owns it until QueueLoadRequest takes it. No test
// here deletes a request after queueing it, not even a refused one. A null target is passed
// through to SetTarget and stands for a request that names none.
LoadRequest* NewRequest(MoviePlayer& player, const char* url, const char* target, uint32_t flags = 0) {
    LoadRequest* request = new LoadRequest(&player.collector);
    request->SetUrl(url);
    request->SetTarget(target);
    request->fields.flags = flags;
    return request;
}

TEST_F(LoadRequests, NewRecordIsEmptyAndKeepsCopies) {
    HeadlessMoviePlayer player;
    LoadRequest request(&player.collector);
    EXPECT_EQ(request.Url(), nullptr);
    EXPECT_EQ(request.Target(), nullptr);
    EXPECT_EQ(request.fields.flags, 0u);
    EXPECT_EQ(request.TargetObject(), nullptr);
    std::string url = "http://h/a";
    // The setter has to copy the text: the next line overwrites the caller's buffer, and the
    // request must still show the 'h'.
    request.SetUrl(url.c_str());
    url[0] = 'X';
    EXPECT_STREQ(request.Url(), "http://h/a");
    // A body of length 0 is a text: its NUL is kept with it.
    request.SetPostData(reinterpret_cast<const uint8_t*>("a=1"), 0);
    EXPECT_EQ(request.PostLength(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(request.PostData()), "a=1");
    const uint8_t bytes[] = {0, 1, 2};
    // The second body replaces the first. Here the length has to be honoured, because these bytes
    // begin with 0 and would be empty if read as a text.
    request.SetPostData(bytes, 3);
    EXPECT_EQ(request.PostLength(), 3);
    EXPECT_EQ(request.PostData()[2], 2);
}

TEST_F(LoadRequests, RequestHoldsItsTargetObjectUntilDestroyed) {
    HeadlessMoviePlayer player;
    // A new CountedObject starts without references, so the 1 seen below is the request's own
    // hold. The count is read again after the request is deleted, which works because falling to 0
    // does not free the object on the spot.
    CountedObject* object = new (&player.collector) CountedObject();
    ASSERT_NE(object, nullptr);
    LoadRequest* request = NewRequest(player, "a.txt", nullptr);
    request->SetTargetObject(object);
    EXPECT_EQ(object->References(), 1u);
    delete request;
    EXPECT_EQ(object->References(), 0u);
}

TEST_F(LoadRequests, HeadersOfEightThousandCharactersAreRefused) {
    HeadlessMoviePlayer player;
    LoadRequest* longest = NewRequest(player, "a.txt", nullptr);
    // The limit is exclusive: kMaxHeaderChars - 1 characters are still accepted, and exactly
    // kMaxHeaderChars are refused. The refusal comes from QueueLoadRequest, not from SetHeaders,
    // and leaves the queue at the one request already there.
    longest->SetHeaders(std::string(LoadRequest::kMaxHeaderChars - 1, 'h').c_str());
    EXPECT_TRUE(player.loading.QueueLoadRequest(longest));
    LoadRequest* tooLong = NewRequest(player, "b.txt", nullptr);
    tooLong->SetHeaders(std::string(LoadRequest::kMaxHeaderChars, 'h').c_str());
    EXPECT_FALSE(player.loading.QueueLoadRequest(tooLong));
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 1);
}

TEST_F(LoadRequests, NewerRequestForTheSameObjectTakesTheOlderPlace) {
    HeadlessMoviePlayer player;
    // Two frames at 12 a second, in file version 7. The version matters: it decides which requests
    // may replace an older one for the same object.
    player.Open(WriteMovie(PlainMovie(2, 12, 7)).c_str(), true);
    CountedObject* first = new (&player.collector) CountedObject();
    CountedObject* second = new (&player.collector) CountedObject();
    struct Queued {
        const char* url;
        CountedObject* object;
        uint32_t flags;
    } queued[] = {
        {"one", first, 0x800}, {"two", second, 0x1000}, {"three", nullptr, 0}, {"four", first, 0x4000},
        // Before version 8 only the loader classes' requests replace.
        {"five", second, 0x80},
    };
    // Traced: "one", "two" and "three" are appended; "four" has the same object as "one" and takes
    // its place; "five" shares an object with "two" but its flag 0x80 does not replace in version
    // 7, so it is appended. Left are four, two, three, five. A request replacing another still
    // returns true.
    for (const Queued& q : queued) {
        LoadRequest* r = NewRequest(player, q.url, nullptr, q.flags);
        r->SetTargetObject(q.object);
        EXPECT_TRUE(player.loading.QueueLoadRequest(r)) << q.url;
    }
    // "four" replaced "one" where it stood; the old request released its object.
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 4);
    EXPECT_EQ(first->References(), 1u);
    // Both "two" and "five" are queued for this object, and each holds its own reference.
    EXPECT_EQ(second->References(), 2u);
    // Processing destroys the requests it takes off, so the references on both objects drop to 0
    // along with the queue count.
    player.loading.ProcessLoadRequests(true);
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 0);
    EXPECT_EQ(first->References(), 0u);
    EXPECT_EQ(second->References(), 0u);

    // From version 8 any request for the object replaces, and the tail follows.
    player.Open(WriteMovie(PlainMovie(2, 12, 8), "v8.qvx").c_str(), true);
    // "b" replaces "a" here although neither carries one of the flags used above. The objects made
    // before the second Open are used again, so they must outlive the movie that was open at the
    // time.
    for (const char* url : {"a", "b"}) {
        LoadRequest* r = NewRequest(player, url, nullptr, LoadRequest::kDataLoad);
        r->SetTargetObject(first);
        player.loading.QueueLoadRequest(r);
    }
    // This request has no target object, so it matches nothing and is appended: "b" and "c" make
    // two.
    player.loading.QueueLoadRequest(NewRequest(player, "c", nullptr));
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 2);
    EXPECT_EQ(first->References(), 1u);
}

// Records what the processing handles, and queues one more request from inside it.
class RecordingPlayer : public HeadlessMoviePlayer {
public:
    // The URL is copied into a std::string before anything else happens. That needs a non-null
    // URL, which holds because requests without one are dropped before the handler is called.
    void HandleLoadRequest(LoadRequest& request) override {
        handled.push_back(request.Url());
        if (queueFromInside) {
            // The flag is cleared before queueing, so a single extra request is made however many
            // are handled afterwards. The new request joins the queue while it is being worked
            // through, which is the case the tick test below checks.
            queueFromInside = false;
            LoadRequest* later = new LoadRequest(&collector);
            later->SetUrl("later");
            loading.QueueLoadRequest(later);
        }
        HeadlessMoviePlayer::HandleLoadRequest(request);
    }
    std::vector<std::string> handled;
    bool queueFromInside = false;
};

// Keeps the URL and target of each handled request.
class LinkRecordingPlayer : public HeadlessMoviePlayer {
public:
    // Does not call the base class, so no load follows and the test sees just what was queued. A
    // null target is recorded as "(none)", since a std::string cannot be built from null.
    void HandleLoadRequest(LoadRequest& request) override {
        handled.emplace_back(request.Url(), request.Target() ? request.Target() : "(none)");
    }
    std::vector<std::pair<std::string, std::string>> handled;
};

TEST_F(LoadRequests, LinkCommandsQueueRequestsForTheirWindow) {
    LinkRecordingPlayer player;
    struct Case {
        const char* url;
        const char* target;
        bool newWindow;
        const char* window;  // null: nothing queued
    } cases[] = {
        {"http://a/", "frame2", false, "frame2"},
        {"http://b/", "frame2", true, "_blank"},
        {"http://c/", "", false, "_self"},
        {"http://d/", nullptr, false, "_self"},
        {"", "frame2", false, nullptr},
        {nullptr, nullptr, true, nullptr},
    };
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Case& c : cases) {
        // The window is chosen in this order: an empty or null URL queues nothing, even with
        // newWindow set; newWindow gives "_blank" and overrides the named target; an empty or null
        // target becomes "_self"; otherwise the target is kept. Four of the six cases therefore
        // reach the queue.
        player.input.QueueLinkRequest(c.url, c.target, c.newWindow);
        if (c.window) expected.emplace_back(c.url, c.window);
    }
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), int32_t(expected.size()));
    player.loading.ProcessLoadRequests(false);
    EXPECT_EQ(player.handled, expected);
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 0);
}

TEST_F(LoadRequests, TickProcessesTheQueueInOrderAndLaterRequestsWaitANextTick) {
    RecordingPlayer player;
    player.Open(WriteMovie(PlainMovie(10, 12)).c_str(), true);
    player.queueFromInside = true;
    for (const char* url : {"a", "b"}) player.loading.QueueLoadRequest(NewRequest(player, url, nullptr));
    // A request without a URL is only destroyed.
    player.loading.QueueLoadRequest(new LoadRequest(&player.collector));
    // At 12 frames a second a frame lasts about 83 ms, so 100 ms makes one due and the tick gets
    // to the queue.
    clock.Advance(100);
    player.timing.Tick(true);
    // "later" was queued while "a" was being handled, yet it is not in this list. A tick stops at
    // the requests that were waiting when it began, so a handler that keeps queueing cannot hold
    // the tick forever.
    EXPECT_EQ(player.handled, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 1);
    clock.Advance(100);
    player.timing.Tick(true);
    EXPECT_EQ(player.handled, (std::vector<std::string>{"a", "b", "later"}));
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 0);
}

TEST_F(LoadRequests, RequestsWaitForTheNextFrameThatIsDue) {
    RecordingPlayer player;
    player.Open(WriteMovie(PlainMovie(10, 12)).c_str(), true);
    player.timing.Tick(true);  // frame 1 was due at once; the next is due 83 ms later
    player.loading.QueueLoadRequest(NewRequest(player, "a", nullptr));
    struct Step {
        uint32_t advance;
        size_t handled;
    } steps[] = {{8, 0}, {40, 0}, {30, 0}, {6, 1}, {8, 1}};
    // The steps add up to 8, 48, 78, 84 and 92 ms. The request stays queued up to 78 ms, is
    // handled at 84 when the frame of 83 ms has come due, and the last step shows it is not
    // handled twice.
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        player.timing.Tick(true);
        EXPECT_EQ(player.handled.size(), step.handled) << "after " << clock.Milliseconds() - 1000 << " ms";
    }
}

TEST_F(LoadRequests, ValueStackReleaseEmptiesItsBlockAndGrowsAgain) {
    HeadlessMoviePlayer player;
    ValueStack stack(&player.collector, &player.outOfMemory);
    ScriptValue value;
    value.SetBoolean(1);
    for (int i = 0; i < 3; i++) stack.Push(value);
    ASSERT_NE(stack.Start(), nullptr);
    // Release gives up the block itself, not just the values: count and capacity are 0 and the
    // start is null. The stack stays usable, and the next Push allocates again from
    // kFirstCapacity, as a new stack would.
    stack.Release();
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack.Capacity(), 0u);
    EXPECT_EQ(stack.Start(), nullptr);
    stack.Push(value);
    EXPECT_EQ(stack.Count(), 1u);
    EXPECT_EQ(stack.Capacity(), ValueStack::kFirstCapacity);
    EXPECT_EQ(stack.Top().word, value.word);
}

TEST_F(LoadRequests, LevelRequestLoadsALocalMovieResolvedAgainstTheMovieUrl) {
    HeadlessMoviePlayer player;
    // The main movie has to be open first, because its URL is the base for the relative names
    // below: "second.qvx" is looked for in the same folder.
    player.Open(WriteMovie(PlainMovie(10, 12), "main.qvx").c_str(), true);
    WriteMovie(PlainMovie(3, 12), "second.qvx");
    player.loading.QueueLoadRequest(NewRequest(player, "second.qvx", "_level2"));
    player.loading.QueueLoadRequest(NewRequest(player, "second.qvx", "_levelx"));
    player.loading.QueueLoadRequest(NewRequest(player, "absent.qvx", "_level3"));
    player.loading.QueueLoadRequest(NewRequest(player, "second.qvx", "_level15999"));
    player.loading.QueueLoadRequest(NewRequest(player, "second.qvx", "_level2130706429"));  // refused level
    // Five requests go in and two levels come out. "_level2" loads the three-frame movie and
    // "_level3" is made although its file is missing; the other three targets are turned away
    // before a level exists.
    player.loading.ProcessLoadRequests(false);
    Movie* two = player.FindLevel(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetFrameCount(), 3);
    EXPECT_EQ(two->GetUrl(), "file://" + folder + "/second.qvx");
    // A missing file still gets its (empty) level; a bad level name, the reserved level
    // and a refused one none.
    ASSERT_NE(player.FindLevel(3), nullptr);
    EXPECT_EQ(player.FindLevel(MoviePlayer::kGlobalLevel), nullptr);
    EXPECT_EQ(player.FindLevel(3)->GetLoaded(), 0);
    // The main movie's level, 2 and 3.
    EXPECT_EQ(player.levels.LevelCount(), 3);
}

TEST_F(LoadRequests, ClipRequestLoadsALocalMovieIntoTheClipThePathNames) {
    HeadlessMoviePlayer player;
    MovieWriter main(9);
    main.SetFrameRect(0, 11000, 0, 8000);
    MovieWriter empty(9);
    empty.ShowFrame();
    // Both clips are instances of this one empty sprite, so anything found inside "holder" later
    // can only have come from the loaded movie.
    main.DefineSprite(1, empty);
    for (const char* name : {"holder", "other"}) {
        PlaceRecord place;
        place.flags = 0x2 | 0x20;
        // "holder" goes to depth 1 and "other" to depth 2; the checks below find the clips by
        // these depths.
        place.depth = name[0] == 'h' ? 1 : 2;
        place.id = 1;
        place.name = name;
        main.Place(place);
    }
    // One frame: a loop back would place the unloaded clip again.
    main.ShowFrame().End();
    player.Open(WriteMovie(main, "main.qvx").c_str(), true);
    MovieWriter child(9);
    child.SetFrameRect(0, 2000, 0, 2000);
    child.RectangleShape(1, Rect{0, 0, 400, 400}, 0, 255, 0);
    child.PlaceObject(1, 1, Matrix()).ShowFrame().End();
    WriteMovie(child, "child.qvx");
    PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
    ASSERT_NE(root, nullptr);
    // Checked before the load, so that finding nothing at depth 2 afterwards proves an unload and
    // not a clip that was never placed.
    PlacedObject* other = root->ChildAtDepth(2);
    ASSERT_NE(other, nullptr);

    // With kTargetIsClipPath the target is read as a path from the root, such as "/holder", and
    // not as a level or window name.
    const uint32_t clipLoad = LoadRequest::kMethodGet | LoadRequest::kTargetIsClipPath;
    player.loading.QueueLoadRequest(NewRequest(player, "child.qvx", "/holder", clipLoad));
    player.loading.QueueLoadRequest(NewRequest(player, "child.qvx", "/absent", clipLoad));  // no such clip: nothing
    player.loading.QueueLoadRequest(NewRequest(player, "", "/other", clipLoad));             // unloads the clip
    player.loading.ProcessLoadRequests(false);
    // Processing the queue starts the load; the loaded movie then needs some running time before
    // its first frame is shown in the clip.
    player.RunFor(clock, 200);

    PlacedObject* holder = root->ChildAtDepth(1);
    ASSERT_NE(holder, nullptr);
    // The placed object keeps its name, depth and kind across the load. What changes is its
    // timeline, which now belongs to the child movie.
    EXPECT_EQ(holder->name, "holder");
    ASSERT_NE(holder->character, nullptr);
    EXPECT_EQ(holder->character->kind, kKindMovieClip);
    Timeline* own = holder->OwnTimeline();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->GetMovie(), nullptr);
    EXPECT_EQ(own->GetMovie()->GetUrl(), "file://" + folder + "/child.qvx");
    ASSERT_NE(holder->ChildAtDepth(1), nullptr) << "the loaded movie's first frame shows in the clip";
    EXPECT_EQ(holder->ChildAtDepth(1)->Kind(), kKindShape);
    EXPECT_EQ(root->ChildAtDepth(2), nullptr);
    // A load into a clip adds no level: the main movie's is still the only one.
    EXPECT_EQ(player.levels.LevelCount(), 1);
}

TEST_F(LoadRequests, HostCommandsGoToTheShell) {
    HeadlessMoviePlayer player;
    player.loading.QueueLoadRequest(NewRequest(player, "QXCommand:fullscreen", "true"));
    player.loading.ProcessLoadRequests(false);
    // The shell gets one string, the URL with the target appended directly and no separator
    // between them. No movie needs to be open for this.
    EXPECT_EQ(player.hostCommands, (std::vector<std::string>{"QXCommand:fullscreentrue"}));
}

TEST_F(LoadRequests, PlayerDestructionFreesQueuedRequests) {
    // The leak checker of the sanitizer build watches this one.
    HeadlessMoviePlayer player;
    // Target, headers and body are all set, so the destructor has each of the request's own copies
    // to free, not just the record.
    LoadRequest* r = NewRequest(player, "a", "_level1");
    r->SetHeaders("X: 1");
    r->SetPostData(reinterpret_cast<const uint8_t*>("body"), 4);
    EXPECT_TRUE(player.loading.QueueLoadRequest(r));
    EXPECT_EQ(player.loading.QueuedLoadRequestCount(), 1);
}

// A request whose completion the tick delivers.
class CompletionTransfer : public RequestTransfer {
public:
    void DeliverBytes(const uint8_t*, int32_t) override {}
    void Failed() override {}
    void Sent() override {}
    void Completed() override { completions++; }
    void SetExpectedLength(int32_t) override {}
    void SetStatus(int32_t) override {}
    void DeliverHeaders(const char*) override {}
    void MarkDone() override {}
    void Close() override {}
    void Stop() override {}
    // There is no movie behind this transfer, so a completion can be observed through the counter
    // alone.
    Movie* TargetMovie() const override { return nullptr; }
    int completions = 0;
};

// Joins the registry through the base constructor and is owned by it from then on: the tests
// create nodes with new and let PurgeFinished remove them. The transfer is a member, so its
// counter may be read only while the node exists. The owner is the player the request belongs to,
// or null for none.
class CompletionNode : public RequestNode {
public:
    CompletionNode(RequestRegistry& registry, const void* owner) : RequestNode(registry, owner) {}
    RequestTransfer* Transfer() override { return &transfer; }
    CompletionTransfer transfer;
};

TEST_F(LoadRequests, CompletionsAreDeliveredOnceForLiveRequestsAndCancelledByReset) {
    // Declared before the player so that it is destroyed after it; the player's destructor still
    // goes to the registry to close its own requests.
    RequestRegistry registry;
    HeadlessMoviePlayer player;
    player.requests = &registry;
    player.Open(WriteMovie(PlainMovie(10, 12)).c_str(), true);
    auto* live = new CompletionNode(registry, &player);
    auto* other = new CompletionNode(registry, nullptr);
    EXPECT_TRUE(player.loading.NoteRequestCompleted(live->id));
    // The note is accepted without looking the id up. This id is larger than both real ones, and
    // the delivery below must pass over it without harm.
    EXPECT_TRUE(player.loading.NoteRequestCompleted(live->id + other->id + 100));  // no such request
    player.loading.DeliverRequestCompletions(false);
    EXPECT_EQ(live->transfer.completions, 1);
    // Delivering takes the note off the list, so a second round finds nothing to do.
    player.loading.DeliverRequestCompletions(false);
    EXPECT_EQ(live->transfer.completions, 1);

    // A reset cancels what waits; the tick delivers the rest.
    player.loading.NoteRequestCompleted(other->id);
    // The note for "other" is still waiting here. Reset has to drop it and not deliver it, and it
    // must not turn up later either: the final count of 1 comes from the note made after the
    // second Open.
    player.Reset();
    EXPECT_EQ(other->transfer.completions, 0);
    player.Open(WriteMovie(PlainMovie(10, 12)).c_str(), true);
    player.loading.NoteRequestCompleted(other->id);
    clock.Advance(100);
    player.timing.Tick(true);
    EXPECT_EQ(other->transfer.completions, 1);
    // The nodes have to be marked closed before PurgeFinished will take them away. The counters
    // live inside them, so this comes after the last check.
    registry.MarkAllClosed();
    registry.PurgeFinished();
}

TEST_F(LoadRequests, PlayerDestructionClosesItsRequestsOnly) {
    RequestRegistry registry;
    int32_t mine = 0;
    auto* other = new CompletionNode(registry, nullptr);
    {
        HeadlessMoviePlayer player;
        player.requests = &registry;
        // The id is copied out because the node itself is gone once the player is destroyed at the
        // end of this block.
        mine = (new CompletionNode(registry, &player))->id;
    }
    // The player's request is closed and gone; the other one stays.
    EXPECT_EQ(registry.FindById(mine), nullptr);
    EXPECT_EQ(registry.FindClosedById(mine), nullptr);
    EXPECT_EQ(registry.FindById(other->id), other);
    registry.MarkAllClosed();
    registry.PurgeFinished();
}

// A load stream that records what the player hands it.
class RecordingLoadStream : public LoadStream {
public:
    void ProcessData(const uint8_t*, int32_t length) override { bytes += length; }
    void DeliverBuffer() override { events.push_back("buffer"); }
    void DeliverLoadedData(int flag, int version) override {
        // Both arguments go into the text, so a single list comparison checks their values and the
        // order of the calls.
        events.push_back("loaded " + std::to_string(flag) + " " + std::to_string(version));
    }
    int32_t bytes = 0;
    std::vector<std::string> events;
};

TEST_F(LoadRequests, StreamCallbacksFeedTheLoadStream) {
    HeadlessMoviePlayer player;
    // The movie's version, 7, is the second number in the expected "loaded 1 7".
    player.Open(WriteMovie(PlainMovie(2, 12, 7)).c_str(), true);
    struct Case {
        uint32_t flags;
        std::vector<std::string> events;
    } cases[] = {
        {0, {"buffer", "loaded 1 7"}},
        // This flag keeps the buffer back.
        {UrlStream::kNoBufferDelivery, {"loaded 1 7"}},
    };
    for (const Case& c : cases) {
        RecordingLoadStream load;
        UrlStream stream;
        stream.loadStream = &load;
        stream.flags = c.flags;
        const uint8_t data[5] = {};
        player.loading.StreamData(stream, data, 5);
        // Completion marks the stream done and, unless the flag forbids it, delivers the buffer
        // before the loaded data. The later StreamClosed returns false, as this stream feeds no
        // movie.
        player.loading.StreamComplete(stream);
        EXPECT_EQ(load.bytes, 5);
        EXPECT_EQ(load.events, c.events);
        EXPECT_TRUE(stream.done);
        EXPECT_FALSE(player.loading.StreamClosed(stream));
    }
}

TEST_F(LoadRequests, ClosedBufferedStreamGivesItsDataToANewMovie) {
    HeadlessMoviePlayer player;
    std::vector<uint8_t> bytes = PlainMovie(2, 12).Finish();
    UrlStream stream;
    // With neither a movie nor a load stream attached, a buffered stream collects its bytes in
    // kept. Closing it makes an auxiliary movie from them and marks the stream done, though
    // StreamComplete was never called.
    stream.flags = UrlStream::kBuffered;
    player.loading.StreamData(stream, bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(stream.kept.size(), bytes.size());
    EXPECT_FALSE(player.loading.StreamClosed(stream));
    EXPECT_TRUE(stream.done);
    EXPECT_EQ(player.levels.AuxiliaryMovieCount(), 1);
    // The movies made so go with the levels.
    player.Reset();
    EXPECT_EQ(player.levels.AuxiliaryMovieCount(), 0);
}

TEST_F(LoadRequests, AuxiliaryMoviesGoWithThePlayer) {
    // The leak checker of the sanitizer build watches this one: no reset runs first.
    HeadlessMoviePlayer player;
    std::vector<uint8_t> bytes = PlainMovie(2, 12).Finish();
    UrlStream stream;
    stream.flags = UrlStream::kBuffered;
    player.loading.StreamData(stream, bytes.data(), int32_t(bytes.size()));
    player.loading.StreamClosed(stream);
    ASSERT_NE(player.levels.NewImportMovie(), nullptr);
    // One movie came from the closed stream and one from NewImportMovie; both count as auxiliary,
    // and both are still there when the player is destroyed.
    EXPECT_EQ(player.levels.AuxiliaryMovieCount(), 2);
}

TEST_F(LoadRequests, StreamIntoAMovieTellsItOfTheClose) {
    HeadlessMoviePlayer player;
    Movie* one = player.levels.GetOrCreateLevel(1, false, false);
    std::vector<uint8_t> bytes = PlainMovie(2, 12).Finish();
    UrlStream stream;
    // A stream with a movie passes the bytes straight to it, so the movie's loaded count equals
    // the whole file at once. Closing such a stream returns true.
    stream.movie = one;
    player.loading.StreamData(stream, bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(one->GetLoaded(), int32_t(bytes.size()));
    EXPECT_TRUE(player.loading.StreamClosed(stream));
    // An abort pending when the stream closes resets the player first.
    Movie* two = player.levels.GetOrCreateLevel(2, false, false);
    UrlStream late;
    late.movie = two;
    // With the flag set, StreamClosed resets the player before it touches the stream's movie,
    // sends the quit command to the shell and returns false. One level is left afterwards, so the
    // level pointers taken above must not be used again.
    player.SetAbortFlag();
    EXPECT_FALSE(player.loading.StreamClosed(late));
    EXPECT_EQ(player.levels.LevelCount(), 1);
    EXPECT_EQ(player.hostCommands, (std::vector<std::string>{MoviePlayer::kQuitCommand}));
}

TEST_F(LoadRequests, RootOfContextFallsBackToTheMainMovie) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    EXPECT_EQ(player.GetRootOfContext(false, nullptr), nullptr);
    // Without this check the comparison below would also pass if both sides were null.
    ASSERT_NE(player.levels.MainMovie()->GetOwnObject(), nullptr);
    EXPECT_EQ(player.GetRootOfContext(true, nullptr), player.levels.MainMovie()->GetOwnObject());
}

}  // namespace

namespace {

// A player whose contexts name roots: each stand-in context has its own root object.
class ContextRootPlayer : public HeadlessMoviePlayer {
public:
    // Compares addresses and reads nothing from the context. An unknown or null context yields
    // null, which is what lets the callers' fallbacks be tested.
    PlacedObject* RootOfContext(SecurityContext* context) override {
        for (auto& entry : roots)
            if (entry.first == context) return entry.second;
        return nullptr;
    }
    std::vector<std::pair<SecurityContext*, PlacedObject*>> roots;
};

TEST_F(LoadRequests, RootOfContextTakesTheGivenTheSecondaryOrTheScopeMoviesContext) {
    ContextRootPlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // CountedObjects cast to contexts; RootOfContext above needs no more than their distinct
    // addresses.
    auto context = [&] { return reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject()); };
    SecurityContext* given = context();
    SecurityContext* secondary = context();
    SecurityContext* scope = context();
    SecurityContext* rootless = context();
    PlacedObject givenRoot, secondaryRoot, scopeRoot;
    player.roots = {{given, &givenRoot}, {secondary, &secondaryRoot}, {scope, &scopeRoot}};
    // The scope movie is a level made while its context ran.
    player.currentContext = scope;
    // The level remembers the context that is current while it is made. Clearing currentContext
    // right after shows that the root found later comes from the movie and not from the running
    // context.
    player.engine.rulesMovie = player.levels.GetOrCreateLevel(1, false, false);
    player.currentContext = nullptr;
    EXPECT_EQ(player.GetRootOfContext(false, given), &givenRoot);
    // No context is given and no secondary one is set yet, so the scope movie's is used. Once
    // secondaryContext is set it goes ahead of the scope movie, as the next check shows.
    EXPECT_EQ(player.GetRootOfContext(false, nullptr), &scopeRoot);
    player.secondaryContext = secondary;
    EXPECT_EQ(player.GetRootOfContext(false, nullptr), &secondaryRoot);
    // A context without a root falls back to the main movie's, when asked.
    EXPECT_EQ(player.GetRootOfContext(false, rootless), nullptr);
    EXPECT_EQ(player.GetRootOfContext(true, rootless), player.levels.MainMovie()->GetOwnObject());
    // Cleared so that the engine does not keep pointing at a level's movie while the player takes
    // its levels down.
    player.engine.rulesMovie = nullptr;
}

}  // namespace
