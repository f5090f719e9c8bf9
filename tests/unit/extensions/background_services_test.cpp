// The portable parts of the backgrounds' own interfaces: the alarms' schedule, the native
// messaging hosts' manifests and framing, and what a manifest grants.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/alarm_schedule.hpp"
#include "extensions/runtime/alarm_store.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/extension_grants.hpp"
#include "extensions/runtime/native_framing.hpp"
#include "extensions/runtime/native_host.hpp"
#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "files/utf8_path.hpp"

namespace veska::extensions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// All times in these tests are passed in, never read from a clock, so results can be compared
// exactly. The literal times in the JSON below build on this value: "when": 1700000005000 is kNow
// + 5'000. Whole milliseconds of this size fit a double without rounding.
constexpr double kNow = 1'700'000'000'000;  // ms since the epoch
constexpr double kMinute = 60'000;

// --- alarms -----------------------------------------------------------------------------------

TEST(AlarmScheduleTest, MinimumFollowsChromiumsRule) {
    // With true as the first argument the second makes no difference and the minimum is one
    // second. With false, 3 gives half a minute and 2 a full one.
    EXPECT_EQ(minimum_alarm_delay_ms(true, 3), 1'000);
    EXPECT_EQ(minimum_alarm_delay_ms(true, 2), 1'000);
    EXPECT_EQ(minimum_alarm_delay_ms(false, 3), 30'000);
    EXPECT_EQ(minimum_alarm_delay_ms(false, 2), 60'000);
}

// Two times are checked per alarm: scheduled_time, which keeps what was asked, and next_due, which
// holds the timer back to the table's minimum. A delay of 0 gives kNow for the first and kNow +
// 1'000 for the second.
TEST(AlarmScheduleTest, CreateInfoGivesTheScheduledTimeOrChromiumsError) {
    struct Case {
        const char* info;
        // May be negative: a "when" of 1600000000000 lies 100'000'000'000 ms before kNow and is
        // still reported unchanged.
        double scheduled;  // ms after kNow; ignored with an error
        // In the accepted cases this is the larger of scheduled and the 1'000 ms minimum given to
        // the table.
        double due;        // when the timer fires, ms after kNow
        const char* error;
    };
    const std::vector<Case> cases = {
        {R"({"delayInMinutes": 2})", 2 * kMinute, 2 * kMinute, ""},
        {R"({"when": 1700000005000})", 5'000, 5'000, ""},
        // One period from now when only the period is given.
        {R"({"periodInMinutes": 0.5})", 30'000, 30'000, ""},
        // Shorter than the minimum (here 1 s): scheduled as asked, fired after the minimum.
        {R"({"delayInMinutes": 0})", 0, 1'000, ""},
        {R"({"when": 1600000000000})", 1600000000000 - kNow, 1'000, ""},
        {R"({"delayInMinutes": -3})", 0, 1'000, ""},
        {R"({"when": 1, "delayInMinutes": 1})", 0, 0, "Cannot set both when and delayInMinutes."},
        {R"({})", 0, 0, "Must set at least one of when, delayInMinutes, or periodInMinutes."},
        {R"({"delayInMinutes": "1"})", 0, 0, "Invalid alarm information."},
        {R"(null)", 0, 0, "Invalid alarm information."},
        {R"({"delayInMinutes": 1, "persistAcrossSessions": 1})", 0, 0,
         "Invalid alarm information."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        // A new table per case, since next_due looks at the whole table and an alarm left from an
        // earlier case would change it.
        AlarmTable table(1'000);
        EXPECT_EQ(table.create("a", c.info, kNow), c.error);
        // True for a non-empty message. A refused create must leave nothing behind, so the table
        // is still empty and has no due time.
        if (*c.error) {
            EXPECT_TRUE(table.all().empty());
            EXPECT_FALSE(table.next_due());
            continue;
        }
        // ASSERT rather than EXPECT, because the next lines dereference the pointer that get
        // returns.
        ASSERT_NE(table.get("a"), nullptr);
        EXPECT_EQ(table.get("a")->scheduled_time, kNow + c.scheduled);
        EXPECT_EQ(table.next_due(), kNow + c.due);
    }
}

// The steps share one table and build on each other, so their order matters. Relative to kNow,
// "once" is due at 60'000, and "every" first at 30'000 and then each 120'000 ms.
TEST(AlarmScheduleTest, RepeatingAlarmsGoOnOncePerPeriodAndOneShotsEnd) {
    AlarmTable table(1'000);
    ASSERT_EQ(table.create("once", R"({"delayInMinutes": 1})", kNow), "");
    ASSERT_EQ(table.create("every", R"({"delayInMinutes": 0.5, "periodInMinutes": 2})", kNow), "");
    // The earliest alarm decides: 30'000 for "every" comes before 60'000 for "once".
    EXPECT_EQ(table.next_due(), kNow + 30'000);
    // The bound is inclusive: one millisecond early takes nothing, and exactly 30'000 takes the
    // alarm.
    EXPECT_TRUE(table.take_due(kNow + 29'999).empty());

    auto due = table.take_due(kNow + 30'000);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].name, "every");
    EXPECT_EQ(due[0].scheduled_time, kNow + 30'000);  // what onAlarm tells
    // take_due has already moved the table's entry on, 30'000 + 120'000 = 150'000, while the
    // returned alarm keeps the time it fired for.
    EXPECT_EQ(table.get("every")->scheduled_time, kNow + 150'000);

    // Both due at once (the timer came late): in the order they were due.
    due = table.take_due(kNow + 200'000);
    // At 200'000 both 60'000 ("once") and 150'000 ("every") have passed. The result is sorted by
    // due time, not by name or order of creation.
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].name, "once");
    EXPECT_EQ(due[1].name, "every");
    // A one-shot leaves the table when it is taken, so pointers from get should not be kept across
    // take_due.
    EXPECT_EQ(table.get("once"), nullptr);
    // Missed periods are not made up: the next lies one period after the missed one, ahead.
    EXPECT_EQ(table.get("every")->scheduled_time, kNow + 270'000);

    // Long missed (a suspended machine): the next one is the minimum from now, not in the past.
    due = table.take_due(kNow + 10 * kMinute);
    // One call gives one firing however many periods went by. The next regular time, 270'000 +
    // 120'000 = 390'000, is already behind 600'000, so the minimum applies from now: 601'000.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(table.get("every")->scheduled_time, kNow + 10 * kMinute + 1'000);

    // A period under the minimum fires at the minimum.
    ASSERT_EQ(table.create("fast", R"({"periodInMinutes": 0.001})", kNow), "");
    // 0.001 minutes is 60 ms, raised to 1'000. The "every" alarm stands at 601'000 by now and does
    // not disturb these checks.
    EXPECT_EQ(table.next_due(), kNow + 1'000);
    ASSERT_EQ(table.take_due(kNow + 1'000).size(), 1u);
    EXPECT_EQ(table.next_due(), kNow + 2'000);
}

// A script run against one table, where each step sees what the earlier ones left. For example,
// "x" can be cleared near the end only because the second step created it.
TEST(AlarmScheduleTest, RequestsAnswerAsTheInterfaceDoes) {
    AlarmTable table(1'000);
    struct Step {
        const char* operation;
        const char* argument;
        // Compared as parsed JSON, so spacing and key order do not matter. Not looked at when an
        // error is expected.
        const char* value;  // JSON
        const char* error;
        // Whether the step altered the table. Reads, refused requests and clearing an unknown name
        // leave it false, so a caller can use it to decide whether there is anything to save.
        bool changed;
    };
    const std::vector<Step> steps = {
        {"getAll", "null", "[]", "", false},
        {"create", R"({"name": "x", "info": {"delayInMinutes": 1}})", "null", "", true},
        // No name: the empty name, as Chromium's default.
        {"create", R"({"info": {"when": 1700000009000, "periodInMinutes": 3}})", "null", "", true},
        {"get", R"({"name": "x"})",
         R"({"name":"x","persistAcrossSessions":true,"scheduledTime":1700000060000.0})", "", false},
        {"get", R"({})",
         R"({"name":"","periodInMinutes":3.0,"persistAcrossSessions":true,
             "scheduledTime":1700000009000.0})",
         "", false},
        {"get", R"({"name": "none"})", "null", "", false},
        {"create", R"({"name": 5, "info": {"delayInMinutes": 1}})", "null", "Invalid alarm name.",
         false},
        {"create", R"({"name": "y", "info": {}})", "null",
         "Must set at least one of when, delayInMinutes, or periodInMinutes.", false},
        {"clear", R"({"name": "none"})", "false", "", false},
        {"clear", R"({"name": "x"})", "true", "", true},
        {"getAll", "null",
         R"([{"name":"","periodInMinutes":3.0,"persistAcrossSessions":true,
              "scheduledTime":1700000009000.0}])",
         "", false},
        {"clearAll", "null", "true", "", true},
        {"getAll", "null", "[]", "", false},
        {"sleep", "null", "null", "Invalid request.", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.operation) + " " + step.argument);
        // The argument goes in as JSON text, with "null" for operations that take none.
        const auto answer = apply_alarm_request(table, step.operation, step.argument, kNow);
        EXPECT_EQ(answer.error, step.error);
        if (!*step.error) {
            EXPECT_EQ(json::parse(answer.value), json::parse(step.value));
        }
        EXPECT_EQ(answer.changed, step.changed);
    }
}

TEST(AlarmScheduleTest, AtMostFiveHundredAlarmsButReplacingIsAllowed) {
    AlarmTable table(1'000);
    // Fills the table to the limit with the names "0", "1" and so on, which is why "7" below
    // already exists.
    for (std::size_t i = 0; i < kMostAlarms; ++i)
        ASSERT_EQ(table.create(std::to_string(i), R"({"delayInMinutes": 1})", kNow), "");
    // The limit counts names, so a new name is refused once the table is full.
    EXPECT_EQ(table.create("one more", R"({"delayInMinutes": 1})", kNow),
              "An extension cannot have more than 500 active alarms.");
    // An existing name takes no additional place and is accepted even in a full table.
    EXPECT_EQ(table.create("7", R"({"delayInMinutes": 5})", kNow), "");
    // Five minutes instead of one shows that the new schedule replaced the old one rather than
    // being dropped.
    EXPECT_EQ(table.get("7")->scheduled_time, kNow + 5 * kMinute);
    EXPECT_EQ(table.all().size(), kMostAlarms);
}

// Follows one file through two runs, each with a table of its own: save, load an hour later, fire,
// clear, save again. The last part loads damaged files.
TEST(AlarmStoreTest, AlarmsGoOnInTheNextRunAndTheFileGoesWithTheLast) {
    fake::TempDir dir;
    const auto file = alarms_path(dir.path(), "abc");
    EXPECT_EQ(file, dir.path() / "extension-alarms" / "abc.json");
    AlarmTable table(1'000);
    ASSERT_EQ(table.create("every", R"({"delayInMinutes": 1, "periodInMinutes": 2})", kNow), "");
    ASSERT_EQ(table.create("missed", R"({"when": 1700000001000})", kNow), "");
    // One the extension keeps for this run only.
    ASSERT_EQ(
        table.create("session", R"({"delayInMinutes": 1, "persistAcrossSessions": false})", kNow),
        "");
    ASSERT_TRUE(save_alarms(file, table));

    // The next run, an hour later: the missed alarm fires after the minimum, once.
    const double later = kNow + 60 * kMinute;
    // A separate table stands for the new run, so what it holds can only have come from the file.
    AlarmTable next(1'000);
    load_alarms(file, next, later);
    // Two of the three: "session" was created with persistAcrossSessions false and is not written.
    ASSERT_EQ(next.all().size(), 2u);
    // Loading keeps the stored time, although it is now 59 minutes in the past. Only the due time
    // is held to the minimum, counted from the time of loading.
    EXPECT_EQ(next.get("every")->scheduled_time, kNow + kMinute);
    EXPECT_EQ(next.get("every")->period_in_minutes, 2);
    EXPECT_EQ(next.next_due(), later + 1'000);
    const auto due = next.take_due(later + 1'000);
    // Both were overdue and fire together, "missed" from kNow + 1'000 and "every" from kNow +
    // 60'000. The one-shot then goes and the repeating alarm stays.
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(next.all().size(), 1u);

    // No alarms left: no file.
    ASSERT_TRUE(next.clear_all());
    // Saving an empty table succeeds by removing the file.
    ASSERT_TRUE(save_alarms(file, next));
    EXPECT_FALSE(fs::exists(file));

    // What does not read as alarms adds none; the entries that do are taken.
    fs::create_directories(file.parent_path());
    // Each pair is a file's text and how many alarms it should give. In the last one the second
    // entry has a number as its name, the third has no name and the fourth repeats "a", which
    // leaves one alarm.
    for (const auto& [text, count] : std::vector<std::pair<std::string, std::size_t>>{
             {"not json", 0},
             {R"({"name": "a"})", 0},
             {R"([{"name": "a", "scheduledTime": 5}, {"name": 1, "scheduledTime": 5},
                  {"scheduledTime": 5}, {"name": "a", "scheduledTime": 9}])",
              1}}) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load_alarms reads it.
        std::ofstream(file, std::ios::trunc) << text;
        AlarmTable read(1'000);
        load_alarms(file, read, kNow);
        EXPECT_EQ(read.all().size(), count);
    }
}

TEST(BridgeRequestTest, AlarmsAndNativeRequestsParse) {
    const auto alarms = parse_bridge_request(
        R"({"kind": "alarms", "operation": "create", "argument": {"name": "a"}})");
    ASSERT_TRUE(alarms);
    EXPECT_EQ(alarms->kind, BridgeRequest::Kind::Alarms);
    EXPECT_EQ(alarms->operation, "create");
    // The argument stays JSON text, which apply_alarm_request also takes. It is parsed here so
    // that its spacing does not matter.
    EXPECT_EQ(json::parse(alarms->argument), json::parse(R"({"name": "a"})"));
    const auto native = parse_bridge_request(
        R"({"kind": "native", "operation": "post", "port": 3, "message": [1, "x"]})");
    ASSERT_TRUE(native);
    EXPECT_EQ(native->kind, BridgeRequest::Kind::Native);
    EXPECT_EQ(native->port, 3);
    // The message is written out again in compact form: the space in [1, "x"] is gone.
    EXPECT_EQ(native->message, R"([1,"x"])");
    // Refused in turn: no operation, an operation that is not a string, port 0, and a port given
    // as a string.
    for (const char* bad : {R"({"kind": "alarms"})", R"({"kind": "native", "operation": 1})",
                            R"({"kind": "native", "operation": "post", "port": 0})",
                            R"({"kind": "native", "operation": "post", "port": "1"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_bridge_request(bad));
    }
}

// --- native messaging hosts -------------------------------------------------------------------

TEST(NativeHostTest, NamesFollowChromiumsRule) {
    // Lower-case letters, digits and underscores, in parts separated by single dots. One character
    // is enough.
    for (const char* good : {"com.example.host", "a", "a_b.c9", "0"})
        EXPECT_TRUE(valid_native_host_name(good)) << good;
    // Each breaks one point of the rule: empty, a dot at either end, an empty part, a capital, a
    // hyphen, a slash, a space, a byte outside ASCII. Slashes matter most, since the name becomes
    // a file name.
    for (const char* bad :
         {"", ".a", "a.", "a..b", "Com.example", "a-b", "a/b", "../x", "a b", "a\xc3\xa4"})
        EXPECT_FALSE(valid_native_host_name(bad)) << bad;
}

// The extension that asks for the host in these tests. It must match the second origin in
// host_manifest.
constexpr const char* kId = "llpkcaghlimadjdbfdhffdnkcppaleog";

// A manifest that passes all checks, returned by value so that tests can alter their copy. The
// wanted origin comes second, so a check that looked at the first entry alone would fail.
json host_manifest() {
    return {{"name", "com.example.host"},
            {"description", "Test"},
            {"path", "/usr/bin/host"},
            {"type", "stdio"},
            {"allowed_origins",
             {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
              std::string("chrome-extension://") + kId + "/"}}};
}

// Two kinds of refusal are kept apart. A manifest that is malformed or names another host counts
// as not found, while a well-formed one that does not list the extension's exact origin is
// forbidden.
TEST(NativeHostTest, ManifestIsCheckedAsChromiumDoes) {
    struct Case {
        const char* what;
        json manifest;
        std::string_view error;
    };
    // Returns the valid manifest with a single key changed, so a refusal can come only from that
    // key. A discarded value means the key is removed.
    const auto with = [](const char* key, json value) {
        auto manifest = host_manifest();
        if (value.is_discarded())
            manifest.erase(key);
        else
            manifest[key] = std::move(value);
        return manifest;
    };
    // The discarded type serves as the marker because null would be a possible value for a key.
    const auto none = json(json::value_t::discarded);
    const std::vector<Case> cases = {
        {"valid", host_manifest(), ""},
        {"another name", with("name", "com.example.other"), kNativeNotFound},
        {"no description", with("description", none), kNativeNotFound},
        {"relative path", with("path", "bin/host"), kNativeNotFound},
        {"no path", with("path", none), kNativeNotFound},
        {"not stdio", with("type", "socket"), kNativeNotFound},
        {"origins missing", with("allowed_origins", none), kNativeNotFound},
        {"a wildcard origin", with("allowed_origins", {"chrome-extension://*/"}), kNativeNotFound},
        {"another extension only",
         with("allowed_origins", {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}),
         kNativeForbidden},
        {"origin without the slash",
         with("allowed_origins", {std::string("chrome-extension://") + kId}), kNativeForbidden},
        {"not an object", json::array({1}), kNativeNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lookup = check_native_host_manifest(c.manifest.dump(), "com.example.host", kId);
        EXPECT_EQ(lookup.error, c.error);
        // A host is given exactly when there is no error; a caller can test either.
        EXPECT_EQ(lookup.host.has_value(), c.error.empty());
        if (lookup.host) {
            EXPECT_EQ(lookup.host->path, "/usr/bin/host");
        }
    }
    // The trailing slash is part of the origin. Without it, an entry in allowed_origins does not
    // match, as the case above shows.
    EXPECT_EQ(native_host_origin(kId), std::string("chrome-extension://") + kId + "/");
}

TEST(NativeHostTest, FoldersAreSearchedInOrder) {
    fake::TempDir dir;
    const auto user = dir.path() / "config";
    // Without an override, the user's folder comes before the system-wide one.
    EXPECT_EQ(native_host_folders(std::nullopt, user),
              (std::vector<fs::path>{user / "chromium" / "NativeMessagingHosts",
                                     "/etc/chromium/native-messaging-hosts"}));
    // An override, given as UTF-8 text, replaces both default folders instead of being added to
    // them.
    EXPECT_EQ(native_host_folders(files::utf8_of(dir.path() / "only"), user),
              (std::vector<fs::path>{dir.path() / "only"}));

    const auto first = dir.path() / "first", second = dir.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    auto other = host_manifest();
    // The path differs per folder, so the result tells which manifest was used.
    other["path"] = "/second/host";
    // The file is named after the host with ".json" added. The first folder is still empty here,
    // so the search has to go on to the second.
    std::ofstream(second / "com.example.host.json") << other.dump();
    const std::vector<fs::path> folders = {first, second};
    auto found = find_native_host("com.example.host", kId, folders);
    ASSERT_TRUE(found.host);
    EXPECT_EQ(found.host->path, "/second/host");

    // The first folder wins.
    auto first_host = host_manifest();
    first_host["path"] = "/first/host";
    std::ofstream(first / "com.example.host.json") << first_host.dump();
    found = find_native_host("com.example.host", kId, folders);
    ASSERT_TRUE(found.host);
    EXPECT_EQ(found.host->path, "/first/host");

    EXPECT_EQ(find_native_host("com.example.none", kId, folders).error, kNativeNotFound);
    // A name that could leave the folder is never looked up.
    EXPECT_EQ(find_native_host("../real", kId, folders).error, kNativeInvalidName);
    // This id differs from the listed one by a single letter near its end. The manifest is found,
    // but the origin has to match in full.
    EXPECT_EQ(
        find_native_host("com.example.host", "abcdefghijklmnopabcdefghijklmnpp", folders).error,
        kNativeForbidden);
}

TEST(NativeHostTest, TheFirstFolderWinsAlsoThroughALink) {
    fake::TempDir dir;
    // Not every system or account can create symbolic links, so the test is skipped there rather
    // than failed.
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto first = dir.path() / "first", second = dir.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    auto other = host_manifest();
    other["path"] = "/second/host";
    std::ofstream(second / "com.example.host.json") << other.dump();
    // Packages link their manifests into the folder.
    std::ofstream(dir.path() / "real.json") << host_manifest().dump();
    // Only the link carries the host's name; the file it points to is called real.json.
    fs::create_symlink(dir.path() / "real.json", first / "com.example.host.json");
    const auto found = find_native_host("com.example.host", kId, {first, second});
    ASSERT_TRUE(found.host);
    // This path comes from the linked manifest. Had the link been passed over, the answer would be
    // "/second/host".
    EXPECT_EQ(found.host->path, "/usr/bin/host");
}

// --- framing ----------------------------------------------------------------------------------

std::string length_bytes(std::uint32_t length) {
    std::string out(4, '\0');
    // Copying the integer's memory keeps the machine's own byte order, so the expected bytes are
    // right on little-endian and big-endian machines alike.
    std::memcpy(out.data(), &length, 4);
    return out;
}

TEST(NativeFramingTest, FramesCarryANativeEndianLength) {
    const auto frame = native_frame(R"({"a":"ü"})");
    ASSERT_TRUE(frame);
    // The length counts bytes, not characters: the text has 9 characters, but "ü" takes two bytes
    // in UTF-8, which makes 10.
    EXPECT_EQ(*frame, length_bytes(10) + R"({"a":"ü"})");
    // One byte over the limit gives no frame at all, not a shortened one.
    EXPECT_FALSE(native_frame(std::string(kNativeToHostLimit + 1, ' ')));
}

TEST(NativeFramingTest, ReaderTakesFramesInAnyPiecesAndRefusesTooLongOrBadOnes) {
    NativeFrameReader reader;
    std::string message;
    // Two frames back to back, 4 + 7 and 4 + 5 bytes, so the reader must also find where the
    // second begins.
    const auto bytes = length_bytes(7) + R"({"n":1})" + length_bytes(5) + "[1,2]";
    // One byte at a time: nothing until a frame is whole.
    std::vector<std::string> heard;
    for (const char c : bytes) {
        // The view points at the loop variable, which is gone after this pass, so the reader has
        // to hold the bytes itself.
        reader.feed(std::string_view(&c, 1));
        // A loop because one feed can complete more than one frame; next is called until it has no
        // further message.
        while (reader.next(message) == NativeFrameReader::Result::Message)
            heard.push_back(message);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{R"({"n":1})", "[1,2]"}));
    // Nothing is left over once both frames are taken.
    EXPECT_EQ(reader.next(message), NativeFrameReader::Result::NeedMore);

    struct Case {
        const char* what;
        std::string bytes;
        // NeedMore means that later bytes can still complete the frame; Invalid means that the
        // input is refused. Two bytes of a length are therefore NeedMore, while a length over the
        // limit is Invalid at once.
        NativeFrameReader::Result result;
    };
    const std::vector<Case> cases = {
        {"exactly 1 MiB",
         length_bytes(kNativeFromHostLimit) + "\"" + std::string(kNativeFromHostLimit - 2, 'x') +
             "\"",
         NativeFrameReader::Result::Message},
        // Refused from the length alone, before its bytes come.
        {"one byte more", length_bytes(kNativeFromHostLimit + 1),
         NativeFrameReader::Result::Invalid},
        {"not JSON", length_bytes(3) + "{x}", NativeFrameReader::Result::Invalid},
        {"not UTF-8", length_bytes(4) + "\"\xff\xfe\"", NativeFrameReader::Result::Invalid},
        {"half a length", std::string(2, '\0'), NativeFrameReader::Result::NeedMore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A reader per case, so that leftover bytes or an earlier refusal cannot affect the next
        // one.
        NativeFrameReader one;
        one.feed(c.bytes);
        EXPECT_EQ(one.next(message), c.result);
    }
}

// --- grants -----------------------------------------------------------------------------------

TEST(ExtensionGrantsTest, PermissionsAndHostsByManifestVersion) {
    struct Case {
        const char* what;
        // Kept apart from the JSON, which holds no version of its own in these cases.
        int version;
        json manifest;
        bool alarms, native;
        std::vector<std::string> hosts;
    };
    const std::vector<Case> cases = {
        {"V3 host permissions",
         3,
         {{"permissions", {"alarms", "storage"}},
          {"host_permissions", {"https://*.example.com/path/*", "*://api.test/*"}},
          {"optional_permissions", {"nativeMessaging"}}},
         true,
         false,
         {"https://*.example.com/*", "https://example.com/*", "http://api.test/*",
          "https://api.test/*"}},
        // V3 takes hosts from host_permissions only.
        {"V3 hosts among permissions",
         3,
         {{"permissions", {"http://a.test/*", "nativeMessaging"}}},
         false,
         true,
         {}},
        {"V2 hosts among permissions",
         2,
         {{"permissions", {"<all_urls>", "http://a.test:8080/*", "nativeMessaging"}}},
         false,
         true,
         {"http://*/*", "https://*/*"}},
        {"V2 ignores host_permissions",
         2,
         {{"host_permissions", {"http://a.test/*"}}},
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest manifest;
        // Set by hand, because this field and not the text decides which keys grant hosts.
        manifest.manifest_version = c.version;
        manifest.text = c.manifest.dump();
        const auto grants = grants_of(manifest);
        // Optional permissions do not count as granted: the first case lists nativeMessaging only
        // as optional and expects native to be false.
        EXPECT_EQ(grants.alarms, c.alarms);
        EXPECT_EQ(grants.native_messaging, c.native);
        EXPECT_EQ(grants.host_patterns, c.hosts);
    }
}

}  // namespace
}  // namespace veska::extensions
