// The host's side of the extensions' tab interfaces: what it tells the profile's listener as
// tabs are made, shown, loaded, named and closed, and how it carries out the extension side's
// requests through the page and the tab views.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake/host_fixture.hpp"
#include "host/extension_tabs.hpp"
#include "host/host_state.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;

std::string describe(const webview::TabFacts& tab) {
    return std::to_string(tab.id) + "@" + std::to_string(tab.index) +
           (tab.active ? " active" : "") + (tab.loading ? " loading" : "") + " " + tab.url + " '" +
           tab.title + "'";
}

class Listener : public webview::TabListener {
  public:
    void tab_created(const webview::TabFacts& tab) override {
        heard.push_back("created " + describe(tab));
    }
    void tab_updated(const webview::TabFacts& tab, webview::TabChange change) override {
        static constexpr const char* kNames[] = {"loading", "complete", "url", "title"};
        heard.push_back(std::string("updated ") + kNames[static_cast<int>(change)] + " " +
                        describe(tab));
    }
    void tab_activated(std::uint32_t id, std::uint32_t previous) override {
        heard.push_back("activated " + std::to_string(id) + " from " + std::to_string(previous));
    }
    void tab_removed(std::uint32_t id) override {
        heard.push_back("removed " + std::to_string(id));
    }

    Calls take() { return std::exchange(heard, {}); }
    Calls heard;
};

class ExtensionTabsTest : public fake::HostFixture {
  protected:
    ExtensionTabsTest() { views.profile->tab_listener = listener; }
    webview::TabHost& host() {
        auto shared = views.profile->tab_host.lock();
        EXPECT_TRUE(shared);
        return *shared;
    }
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(ExtensionTabsTest, TheListenerHearsWhatBecomesOfTheTabs) {
    event("go 1 https://a.test/");
    EXPECT_EQ(listener->take(),
              (Calls{"created 1@0 active loading https://a.test/ ''", "activated 1 from 0"}));
    event("load 1 30");  // loading since its creation
    event("title 1 Alpha");
    event("title 1 Alpha");  // the same again is no news
    event("load 1 done");
    EXPECT_EQ(listener->take(), (Calls{"updated title 1@0 active loading https://a.test/ 'Alpha'",
                                       "updated complete 1@0 active https://a.test/ 'Alpha'"}));
    views.view(2)->current_source = "https://a.test/next";
    event("source 1");
    event("source 1");
    event("load 1 10");
    EXPECT_EQ(listener->take(),
              (Calls{"updated url 1@0 active https://a.test/next 'Alpha'",
                     "updated loading 1@0 active loading https://a.test/next 'Alpha'"}));
    event("go 2 https://b.test/");
    EXPECT_EQ(listener->take(),
              (Calls{"created 2@1 active loading https://b.test/ ''", "activated 2 from 1"}));
    event("show 1");
    event("show 1");
    EXPECT_EQ(listener->take(), (Calls{"activated 1 from 2"}));
    event("close 2");
    event("close 2");
    EXPECT_EQ(listener->take(), (Calls{"removed 2"}));
    // News of tabs the host does not have is none.
    event("title 9 X");
    event("load 9 done");
    EXPECT_TRUE(listener->take().empty());
}

TEST_F(ExtensionTabsTest, ATabOpenedBehindIsToldWithoutShowingIt) {
    event("go 1 https://a.test/");
    (void)listener->take();
    (void)page_calls();
    EXPECT_TRUE(host().create("https://behind.test/", false));
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["behind","https://behind.test/"]))"}));
    recorder->clear();
    event("behind 2 https://behind.test/");
    EXPECT_EQ(listener->take(), (Calls{"created 2@1 loading https://behind.test/ ''"}));
    EXPECT_EQ(state.active, 1u);
    // What the views were told, besides the host's reads of their addresses.
    const auto told = [this](int view) {
        auto calls = calls_of(view);
        std::erase(calls, "source");
        return calls;
    };
    const auto calls = told(3);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "memory low");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_visible 0"), calls.end());
    EXPECT_EQ(told(2), Calls{"focus"});  // the shown tab keeps the keyboard
    // An id in use, or no web address, makes nothing.
    event("behind 2 https://again.test/");
    event("behind 4 about:blank");
    EXPECT_EQ(state.tabs.size(), 2u);
    EXPECT_TRUE(listener->take().empty());
}

TEST_F(ExtensionTabsTest, TabsAreListedInTheStripsOrderWithoutTheExtensionView) {
    event("ext 0");  // the hidden extension view, until the first tab
    event("go 3 https://c.test/");
    event("go 5 https://e.test/");
    event("title 3 C");
    std::vector<std::string> tabs;
    for (const auto& tab : host().tabs())
        tabs.push_back(describe(tab));
    EXPECT_EQ(tabs,
              (Calls{"3@0 loading https://c.test/ 'C'", "5@1 active loading https://e.test/ ''"}));
    EXPECT_EQ(host().view(kExtensionViewId), nullptr);
    EXPECT_EQ(host().view(4), nullptr);
    EXPECT_EQ(host().view(5), state.tabs.at(5).get());
}

TEST_F(ExtensionTabsTest, RequestsGoThroughThePageAndTheViews) {
    event("go 1 https://a.test/");
    (void)page_calls();
    recorder->clear();
    // Opening, showing and closing are the page's, so that its strip stays right.
    EXPECT_TRUE(host().create("https://new.test/", true));
    EXPECT_TRUE(host().activate(1));
    EXPECT_TRUE(host().remove(1));
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["open","https://new.test/"]))",
                                   R"(receive(["pick",1]))", R"(receive(["shut",1]))"}));
    EXPECT_TRUE(host().navigate(1, "http://b.test/"));
    EXPECT_TRUE(host().reload(1));
    EXPECT_EQ(calls_of(2), (Calls{"navigate http://b.test/", "reload"}));
    // Tabs show web addresses only; tabs that are not there take nothing.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", ""}) {
        EXPECT_FALSE(host().create(address, true)) << address;
        EXPECT_FALSE(host().navigate(1, address)) << address;
    }
    EXPECT_FALSE(host().activate(2));
    EXPECT_FALSE(host().remove(2));
    EXPECT_FALSE(host().reload(2));
    EXPECT_FALSE(host().navigate(2, "https://a.test/"));
    EXPECT_FALSE(host().remove(kExtensionViewId));
    EXPECT_TRUE(page_calls().empty());
}

}  // namespace
}  // namespace veska::host
