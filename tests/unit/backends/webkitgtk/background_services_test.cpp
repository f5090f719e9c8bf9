// A background's alarms and native messaging ports in the WebKitGTK backend, on a real GLib
// main loop and with real programs as hosts: cat sends every frame back as it came, /bin/true
// exits at once.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/background_services.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/native_host.hpp"
#include "fake/temp_dir.hpp"

namespace veska::webkitgtk {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kId = "abcdefghijklmnopabcdefghijklmnop";

struct Call {
    std::string function;
    json value;
};

class BackgroundServicesTest : public ::testing::Test {
  protected:
    BackgroundServicesTest() {
        // cat would take the origin it is given for a file to read.
        const auto echo = dir.path() / "echo";
        std::ofstream(echo) << "#!/bin/sh\nexec cat\n";
        fs::permissions(echo, fs::perms::owner_all);
        for (const auto& [name, path, origin] :
             {std::tuple{"echo.cat", echo.string(), kId},
              std::tuple{"quits.at.once", std::string("/bin/true"), kId},
              std::tuple{"someone.else", echo.string(), "abcdefghijklmnopabcdefghijklmnpp"}}) {
            std::ofstream(dir.path() / (std::string(name) + ".json")) << json{
                {"name", name},
                {"description", "test"},
                {"path", path},
                {"type", "stdio"},
                {"allowed_origins",
                 {extensions::native_host_origin(origin)}}}.dump();
        }
        g_setenv(std::string(extensions::kNativeHostsVariable).c_str(), dir.path().c_str(), TRUE);
    }
    ~BackgroundServicesTest() override {
        g_unsetenv(std::string(extensions::kNativeHostsVariable).c_str());
    }

    std::unique_ptr<BackgroundServices> make(bool alarms, bool native) {
        extensions::Grants grants;
        grants.alarms = alarms;
        grants.native_messaging = native;
        // A millisecond's minimum, so that the timer's turns are quick.
        return std::make_unique<BackgroundServices>(
            kId, grants, 1.0, [this](const char* function, const std::string& text) {
                calls.push_back({function, json::parse(text)});
            });
    }

    static json ask(BackgroundServices& services, const json& request) {
        const auto parsed = extensions::parse_bridge_request(request.dump());
        EXPECT_TRUE(parsed) << request.dump();
        return json::parse(services.handle(*parsed));
    }

    // Runs the main loop until the condition holds; the sources the services set wake it.
    // A deadline keeps a test that fails from waiting for ever.
    static bool run_until(const std::function<bool()>& done) {
        bool late = false;
        const guint deadline = g_timeout_add_seconds(
            20,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        while (!done() && !late)
            g_main_context_iteration(nullptr, TRUE);
        if (!late)
            g_source_remove(deadline);
        return done();
    }

    fake::TempDir dir;
    std::vector<Call> calls;
};

TEST_F(BackgroundServicesTest, AlarmsFireOnTheMainLoopOnceTheBackgroundIsReady) {
    auto services = make(true, false);
    EXPECT_EQ(ask(*services, {{"kind", "alarms"}, {"operation", "ready"}}),
              json({{"value", nullptr}}));
    ask(*services, {{"kind", "alarms"},
                    {"operation", "create"},
                    {"argument", {{"name", "every"}, {"info", {{"periodInMinutes", 0.0001}}}}}});
    ask(*services, {{"kind", "alarms"},
                    {"operation", "create"},
                    {"argument", {{"name", "once"}, {"info", {{"delayInMinutes", 0}}}}}});
    ASSERT_TRUE(run_until([&] { return calls.size() >= 4; }));
    int once = 0;
    for (const auto& call : calls) {
        EXPECT_EQ(call.function, "__veskaAlarm");
        once += call.value["name"] == "once";
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(ask(*services, {{"kind", "alarms"}, {"operation", "getAll"}})["value"].size(), 1u);

    // The background goes: the next alarm waits for a new one to be ready, then comes.
    services->background_changed();
    ask(*services, {{"kind", "alarms"}, {"operation", "clearAll"}});
    calls.clear();
    ask(*services, {{"kind", "alarms"},
                    {"operation", "create"},
                    {"argument", {{"name", "later"}, {"info", {{"delayInMinutes", 0}}}}}});
    // Fired once its timer has run: it is gone from the table.
    ASSERT_TRUE(run_until([&] {
        return ask(*services, {{"kind", "alarms"}, {"operation", "getAll"}})["value"].empty();
    }));
    EXPECT_TRUE(calls.empty());
    ask(*services, {{"kind", "alarms"}, {"operation", "ready"}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value["name"], "later");

    // Without the permission nothing is answered but the refusal.
    auto without = make(false, false);
    EXPECT_TRUE(ask(*without, {{"kind", "alarms"}, {"operation", "getAll"}}).contains("error"));
}

TEST_F(BackgroundServicesTest, NativePortsCarryFramesBothWaysAndEndWithTheirHost) {
    auto services = make(false, true);
    const auto connect = [&](const char* name) {
        return ask(
            *services,
            {{"kind", "native"}, {"operation", "connect"}, {"argument", {{"application", name}}}});
    };
    const auto port = connect("echo.cat")["value"];
    ASSERT_TRUE(port.is_number_integer());
    const json message = {{"text", "grüße"}, {"n", {1, 2}}};
    for (int i = 0; i < 2; ++i)
        ask(*services,
            {{"kind", "native"}, {"operation", "post"}, {"port", port}, {"message", message}});
    ASSERT_TRUE(run_until([&] { return calls.size() >= 2; }));
    for (const auto& call : calls) {
        EXPECT_EQ(call.function, "__veskaNative");
        EXPECT_EQ(call.value, json({{"port", port}, {"message", message}}));
    }

    // cat sends a message over 1 MiB back: the port ends with Chromium's error.
    calls.clear();
    ask(*services, {{"kind", "native"},
                    {"operation", "post"},
                    {"port", port},
                    {"message", std::string(1024 * 1024, 'x')}});
    ASSERT_TRUE(run_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].value,
              json({{"port", port}, {"disconnect", true}, {"error", extensions::kNativeError}}));
    // Posts on an ended port go nowhere.
    EXPECT_EQ(ask(*services, {{"kind", "native"}, {"operation", "post"}, {"port", port}})["value"],
              nullptr);

    calls.clear();
    const auto quits = connect("quits.at.once")["value"];
    ASSERT_TRUE(run_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].value,
              json({{"port", quits}, {"disconnect", true}, {"error", extensions::kNativeExited}}));

    EXPECT_EQ(connect("someone.else"), json({{"error", extensions::kNativeForbidden}}));
    EXPECT_EQ(connect("no.such.host"), json({{"error", extensions::kNativeNotFound}}));
    EXPECT_EQ(connect("Bad/Name"), json({{"error", extensions::kNativeInvalidName}}));
    auto without = make(false, false);
    EXPECT_TRUE(ask(*without, {{"kind", "native"},
                               {"operation", "connect"},
                               {"argument", {{"application", "echo.cat"}}}})
                    .contains("error"));
}

}  // namespace
}  // namespace veska::webkitgtk
