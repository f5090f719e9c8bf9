// The rules a tab's web view follows on every engine: one pop-up per gesture, one print request
// per recent input, the stop for dialog loops, the addresses reported as committed, the link
// activations that open a new tab, the responses saved as downloads, the downloads a page may
// start on its own, and the find bar's count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "webview/behaviour/committed_address.hpp"
#include "webview/behaviour/download_decision.hpp"
#include "webview/behaviour/download_gate.hpp"
#include "webview/behaviour/find_state.hpp"
#include "webview/behaviour/link_click.hpp"
#include "webview/behaviour/navigation_origin.hpp"
#include "webview/behaviour/popup_gate.hpp"
#include "webview/behaviour/script_dialog_guard.hpp"
#include "webview/behaviour/user_activation.hpp"

namespace veska::webview {
namespace {

// A key press that calls window.open a hundred times opens one window; the next press opens
// one more; requests without a gesture are the engine's to refuse and pass here.
TEST(PopupGate, OneNewWindowPerGesture) {
    PopupGate gate;
    EXPECT_FALSE(gate.admit(true)) << "a gesture request before any input";
    EXPECT_TRUE(gate.admit(false));
    gate.gesture();
    EXPECT_TRUE(gate.admit(true));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(gate.admit(true)) << "request " << i << " of the same gesture";
    EXPECT_TRUE(gate.admit(false));
    gate.gesture();
    gate.gesture();  // two presses before the page asks still open one window
    EXPECT_TRUE(gate.admit(true));
    EXPECT_FALSE(gate.admit(true));
}

TEST(LinkClick, MiddleClickAndCtrlOrShiftOpenANewTab) {
    const struct {
        LinkActivation link;
        bool new_tab;
    } cases[] = {
        {{1, false, false}, false}, {{1, true, false}, true},  {{1, false, true}, true},
        {{2, false, false}, true},  {{2, true, true}, true},   {{0, false, false}, false},
        {{0, true, false}, true},   {{0, false, true}, true},  {{3, false, false}, false},
        {{3, true, false}, false},  {{8, true, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opens_new_tab(c.link), c.new_tab)
            << "button " << c.link.button << " ctrl " << c.link.ctrl << " shift " << c.link.shift;
    }
}

TEST(DownloadDecision, ResponsesAFrameCannotShowAreSavedUnlessEmptyOrAnError) {
    const struct {
        bool shown;
        unsigned status;
        bool download;
    } cases[] = {
        {false, 200, true},  {false, 0, true},    {false, 206, true},  {false, 304, true},
        {false, 204, false}, {false, 205, false}, {false, 400, false}, {false, 404, false},
        {false, 500, false}, {true, 200, false},  {true, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_instead(c.shown, c.status), c.download)
            << "shown " << c.shown << " status " << c.status;
    }
}

// The downloads a page starts: one without the user, then a question whose answer holds for the
// document; the user's own downloads always start, one per input.
TEST(DownloadGate, OneDownloadWithoutTheUserThenTheUsersAnswer) {
    using V = DownloadGate::Verdict;
    struct Step {
        enum { Request, Input, Document, Allow, Block } kind;
        V verdict = V::Start;  // for Request steps
        std::int64_t second = 0;
        int times = 1;
    };
    const Step start{Step::Request, V::Start}, ask{Step::Request, V::Ask},
        wait{Step::Request, V::Wait}, refuse{Step::Request, V::Refuse}, input{Step::Input},
        document{Step::Document}, allow{Step::Allow}, block{Step::Block};
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"thirty frames of attachments", {start, ask, {Step::Request, V::Wait, 0, 28}}},
        {"blocked: the page's further downloads are refused",
         {start, ask, wait, block, {Step::Request, V::Refuse, 0, 5}}},
        {"allowed: the page's further downloads start",
         {start, ask, wait, allow, {Step::Request, V::Start, 0, 5}}},
        {"the user's download starts after a block, one per input",
         {start, ask, block, input, start, refuse, input, start}},
        {"the user's download starts while the question is open", {start, ask, input, start, wait}},
        {"one input is one download, not a flood", {input, start, ask, wait}},
        {"presses do not add up", {input, input, start, ask}},
        {"an input ten seconds old is not the user's asking",
         {start, {Step::Input, {}, 1}, {Step::Request, V::Ask, 12}}},
        {"a clock that goes back is no input",
         {start, {Step::Input, {}, 10}, {Step::Request, V::Ask, 5}}},
        {"a document the user went to starts afresh",
         {start, ask, block, input, document, start, ask}},
        {"a document the page went to keeps the count", {start, document, ask}},
        {"a document the page went to keeps the answer",
         {start, ask, block, document, refuse, document, refuse}},
        {"an allowance carries on as well", {start, ask, allow, document, start, start}},
        {"the question ends with its document, and comes again",
         {start, ask, wait, document, ask, wait}},
        {"the input that went to a new document is spent", {input, document, start, ask}},
        {"a flood behind the question is bounded",
         {start,
          ask,
          {Step::Request, V::Wait, 0, DownloadGate::kMaxWaiting - 1},
          {Step::Request, V::Refuse, 0, 100},
          allow,
          start}},
        {"an answer without a question changes nothing", {allow, start, ask, block, allow, refuse}},
    };
    constexpr std::int64_t second = 1'000'000;
    for (const auto& c : cases) {
        DownloadGate gate;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            for (int n = 0; n < step.times; ++n) {
                switch (step.kind) {
                    case Step::Request:
                        EXPECT_EQ(gate.request(step.second * second), step.verdict)
                            << c.what << ", step " << i << ", request " << n;
                        if (step.verdict == V::Ask) {
                            EXPECT_TRUE(gate.asking()) << c.what << ", step " << i;
                        }
                        break;
                    case Step::Input:
                        gate.user_input(step.second * second);
                        break;
                    case Step::Document:
                        gate.new_document();
                        EXPECT_FALSE(gate.asking()) << c.what << ", step " << i;
                        break;
                    case Step::Allow:
                    case Step::Block:
                        gate.answer(step.kind == Step::Allow);
                        EXPECT_FALSE(gate.asking()) << c.what << ", step " << i;
                        break;
                }
            }
        }
    }
}

// The engine's answers arrive in any order; the count follows the user's steps and wraps.
TEST(FindState, CountsFromTheFirstMatchAndWraps) {
    FindState find;
    EXPECT_EQ(find.count_text(), "");
    EXPECT_EQ(find.step(true), FindState::Step::None) << "nothing looked for yet";
    find.search("wort");
    EXPECT_EQ(find.count_text(), "") << "no answer yet";
    find.found();
    EXPECT_EQ(find.count_text(), "") << "found, but not counted yet";
    find.counted(3);
    EXPECT_EQ(find.count_text(), "1 von 3");
    const struct {
        bool forward;
        const char* text;
    } steps[] = {{true, "2 von 3"},
                 {true, "3 von 3"},
                 {true, "1 von 3"},
                 {false, "3 von 3"},
                 {false, "2 von 3"}};
    for (const auto& s : steps) {
        EXPECT_EQ(find.step(s.forward), FindState::Step::Move);
        EXPECT_EQ(find.count_text(), s.text);
    }
    // The count arriving first, then the match.
    find.search("b");
    find.counted(2);
    EXPECT_EQ(find.count_text(), "1 von 2");
    find.found();
    EXPECT_EQ(find.count_text(), "1 von 2");
}

TEST(FindState, NoMatchAndANewDocument) {
    FindState find;
    find.search("fehlt");
    find.not_found();
    EXPECT_TRUE(find.no_match());
    EXPECT_EQ(find.count_text(), "Keine Treffer");
    EXPECT_EQ(find.step(true), FindState::Step::None) << "nothing to step to";
    find.search("da");
    find.counted(0);
    EXPECT_EQ(find.count_text(), "Keine Treffer");
    find.search("da");
    find.found();
    find.counted(4);
    find.page_changed();
    EXPECT_EQ(find.count_text(), "") << "the old document's matches are gone";
    EXPECT_EQ(find.text(), "da");
    EXPECT_EQ(find.step(true), FindState::Step::SearchAgain);
    find.search("");
    EXPECT_FALSE(find.no_match());
    EXPECT_EQ(find.count_text(), "");
}

TEST(UserActivation, OneRequestPerRecentInput) {
    constexpr std::int64_t second = 1'000'000;
    UserActivation activation;
    EXPECT_FALSE(activation.consume(10 * second)) << "no input yet";
    activation.note_input(10 * second);
    EXPECT_TRUE(activation.consume(10 * second + second / 2));
    EXPECT_FALSE(activation.consume(10 * second + second)) << "spent by the first request";
    activation.note_input(20 * second);
    EXPECT_FALSE(activation.consume(20 * second + UserActivation::kLifetimeUs + 1)) << "too old";
    activation.note_input(30 * second);
    activation.note_input(31 * second);  // presses do not add up
    EXPECT_TRUE(activation.consume(31 * second));
    EXPECT_FALSE(activation.consume(31 * second));
}

TEST(ScriptDialogGuard, QuickDialogsStopUntilTheNextDocument) {
    constexpr std::int64_t second = 1'000'000;
    struct Case {
        const char* name;
        std::vector<std::int64_t> requests;  // times of the page's dialogs
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"read at a reader's pace",
         {0, 3 * second, 6 * second, 9 * second, 12 * second},
         {true, true, true, true, true}},
        {"a loop",
         {0, second / 2, second, 3 * second / 2, 2 * second, 30 * second},
         {true, true, true, false, false, false}},
        {"a pause starts the count again",
         {0, second, 2 * second, 5 * second, 6 * second, 7 * second, 8 * second},
         {true, true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        ScriptDialogGuard guard;
        for (std::size_t i = 0; i < c.requests.size(); ++i)
            EXPECT_EQ(guard.allow(c.requests[i]), c.shown[i]) << c.name << ", dialog " << i;
        guard.new_document();
        EXPECT_TRUE(guard.allow(c.requests.back() + second / 10)) << c.name;
    }
}

// What a view reports as its address through the load events an engine gives for each kind of load
// (in the order WebKitGTK 2.50 gives them): only committed documents and their same-document
// changes.
TEST(CommittedAddress, ReportsOnlyCommittedAddresses) {
    struct Step {
        enum { Request, Load, Fail, Uri } kind;
        LoadEvent event = LoadEvent::Started;
        const char* uri = nullptr;
        bool loading = false;
        bool reported = false;  // for Uri steps
    };
    const char* a = "http://a.test/";
    const std::vector<Step> committed_a = {{Step::Request},
                                           {Step::Uri, {}, a, true},
                                           {Step::Load, LoadEvent::Started, a},
                                           {Step::Load, LoadEvent::Committed, a},
                                           {Step::Load, LoadEvent::Finished, a}};
    struct Case {
        const char* what;
        std::vector<Step> steps;  // after committed_a
        const char* address;
    };
    const Case cases[] = {
        {"a typed address that commits", {}, a},
        {"a redirect to a blocked host",
         {{Step::Load, LoadEvent::Started, a},
          {Step::Uri, {}, "http://ad.test/landing", true, false},
          {Step::Uri, {}, a, false, true},
          {Step::Fail, LoadEvent::Started}},
         a},
        {"a redirect that commits",
         {{Step::Load, LoadEvent::Started, a},
          {Step::Uri, {}, "http://a.test/b", true, false},
          {Step::Load, LoadEvent::Redirected, "http://a.test/b"},
          {Step::Load, LoadEvent::Committed, "http://a.test/b"}},
         "http://a.test/b"},
        {"a typed address that downloads",
         {{Step::Request},
          {Step::Uri, {}, "http://a.test/f.bin", true, false},
          {Step::Load, LoadEvent::Started, "http://a.test/f.bin"},
          {Step::Uri, {}, a, false, true},
          {Step::Fail, LoadEvent::Started}},
         a},
        {"a typed address refused before it starts",
         {{Step::Request},
          {Step::Uri, {}, "http://ad.test/", true, false},
          {Step::Uri, {}, a, false, true}},
         a},
        {"pushState and a fragment",
         {{Step::Uri, {}, "http://a.test/p", false, true},
          {Step::Uri, {}, "http://a.test/p#x", false, true}},
         "http://a.test/p#x"},
        {"the web process ended", {{Step::Uri, {}, "", false, false}}, a},
        {"a failure after the commit keeps the new address",
         {{Step::Load, LoadEvent::Started, a},
          {Step::Load, LoadEvent::Committed, "http://a.test/c"},
          {Step::Fail, LoadEvent::Committed}},
         "http://a.test/c"},
    };
    for (const auto& c : cases) {
        CommittedAddress address;
        auto steps = committed_a;
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& step = steps[i];
            switch (step.kind) {
                case Step::Request:
                    address.load_requested();
                    break;
                case Step::Load:
                    address.load_changed(step.event, step.uri);
                    break;
                case Step::Fail:
                    address.load_failed(step.event);
                    break;
                case Step::Uri:
                    EXPECT_EQ(address.uri_changed(step.uri, step.loading), step.reported)
                        << c.what << ", step " << i;
                    break;
            }
        }
        EXPECT_EQ(address.uri(), c.address) << c.what;
    }
    CommittedAddress fresh;
    fresh.load_requested();
    EXPECT_FALSE(fresh.uri_changed("http://ad.test/", true));
    EXPECT_FALSE(fresh.uri_changed("", false));
    EXPECT_EQ(fresh.uri(), "") << "nothing committed yet";
}

// The engine empties the title as a new document starts, before the host hears of the new
// address; that title belongs to the new page, so it waits until the address has been told.
TEST(CommittedAddress, ATitleOfALoadThatHasNotCommittedWaitsForItsAddress) {
    CommittedAddress address;
    EXPECT_TRUE(address.title_changed()) << "no load: the shown page's own title";
    EXPECT_FALSE(address.take_waiting_title());
    address.load_requested();
    address.load_changed(LoadEvent::Started, "http://b.test/");
    EXPECT_FALSE(address.title_changed()) << "the next document's";
    EXPECT_FALSE(address.take_waiting_title()) << "still not committed";
    address.load_changed(LoadEvent::Committed, "http://b.test/");
    EXPECT_TRUE(address.take_waiting_title()) << "told after the commit's address";
    EXPECT_FALSE(address.take_waiting_title()) << "once";
    EXPECT_TRUE(address.title_changed());
    // A load that never commits (a download) tells the shown page's title again itself.
    address.load_changed(LoadEvent::Started, "http://b.test/f.zip");
    EXPECT_FALSE(address.title_changed());
    address.load_failed(LoadEvent::Started);
    EXPECT_TRUE(address.take_waiting_title());
}

// A page that replaces its own address in a loop, with no key or click, never gets records of
// its own; what the user asked for, or what follows the user's input, does.
TEST(NavigationOrigin, OnlyTheUsersNavigationsAddRecords) {
    constexpr std::int64_t second = 1'000'000;
    NavigationOrigin origin;
    EXPECT_TRUE(origin.by_user()) << "nothing reported yet";
    origin.user_asked();  // a typed address
    origin.committed();
    EXPECT_TRUE(origin.by_user());
    for (int i = 0; i < 3; ++i) {
        origin.committed();  // location.replace by the page itself
        EXPECT_FALSE(origin.by_user()) << i;
    }
    origin.user_asked();  // a click the engine marks as a gesture
    origin.committed();
    EXPECT_TRUE(origin.by_user());
    origin.input(10 * second);
    origin.same_document(10 * second + second);  // pushState right after a click
    EXPECT_TRUE(origin.by_user());
    origin.same_document(10 * second + NavigationOrigin::kInputUs + 1);
    EXPECT_FALSE(origin.by_user()) << "long after the last input";
    origin.user_asked();  // Back to a fragment
    origin.same_document(100 * second);
    EXPECT_TRUE(origin.by_user());
    origin.same_document(100 * second);
    EXPECT_FALSE(origin.by_user()) << "the request was used";
}

}  // namespace
}  // namespace veska::webview
