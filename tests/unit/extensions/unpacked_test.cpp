// Unpacked extensions read from their folders: ids, manifests, match patterns, the files read
// only from inside the folder, and the registry that brings installed extensions back at the
// next start.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>     // renameat2
#include <stdio.h>     // renameat2
#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // getuid
#endif

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/unpacked/background_page.hpp"
#include "extensions/unpacked/extension_api_script.hpp"
#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_id.hpp"
#include "extensions/unpacked/extension_manifest.hpp"
#include "extensions/unpacked/extension_match.hpp"
#include "extensions/unpacked/extension_registry.hpp"
#include "extensions/unpacked/extension_resources.hpp"
#include "extensions/unpacked/extension_support.hpp"
#include "fake/extension_folders.hpp"
#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "files/utf8_path.hpp"

namespace veska::extensions {
namespace {

using fake::Files;
using fake::make_extension;
using fake::manifest;
using fake::write;
namespace fs = std::filesystem;

// --- ids --------------------------------------------------------------------------------------

TEST(ExtensionId, FollowsChromiumsDerivationFromThePath) {
    // Expected values: printf %s PATH | sha256sum, first 32 hex digits with 0-f as a-p.
    EXPECT_EQ(extension_id_for_path("/opt/extensions/dark-mode"),
              "cdedgpihjdddbnmcifimomeloommlfod");
    EXPECT_EQ(extension_id_for_path("/tmp/Ünïcode ext"), "bebagfogpailmjhcmnfikhfhniokhdnf");
}

// An EC public key (DER in base64) and its id: sha256sum of the DER bytes, 0-f as a-p.
constexpr const char* kKey =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAsGU5Rev7i1m6rGC+XP4c0QBKNwNvDNQ1cvFh6wMfahQ4xTb9F8dbLv3g"
    "j4mgu3MM5ZwPrWa+fWRa+J5mlPdCA==";
constexpr const char* kKeyId = "llpkcaghlimadjdbfdhffdnkcppaleog";

TEST(ExtensionId, FollowsChromiumsDerivationFromTheManifestKey) {
    struct Case {
        const char* what;
        std::string key;
        std::optional<std::string> id;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"a public key", kKey, kKeyId},
        {"the same in PEM lines",
         "-----BEGIN PUBLIC "
         "KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAsGU5Rev7i1m6rGC+XP4c0QBKNwN\n"
         "vDNQ1cvFh6wMfahQ4xTb9F8dbLv3gj4mgu3MM5ZwPrWa+fWRa+J5mlPdCA==\n-----END PUBLIC KEY-----\n",
         kKeyId},
        // printf a | sha256sum, and so on: the bytes, whatever they hold, are what is hashed.
        {"two padding signs", "YQ==", "mkjhibbcmkbllnmkpkmcdbldjkcdnmen"},
        {"one padding sign", "YWI=", "pliocapmcoemdpceimgamdjlngfcpdmb"},
        {"no padding", "YWJj", "lkhibglpipabmpokebebeanofnkocccd"},
        {"empty", "", std::nullopt},
        {"padding left out", "YWI", std::nullopt},
        {"padding inside", "YQ==YWJj", std::nullopt},
        {"three padding signs", "Y===", std::nullopt},
        {"not base64", "YW!j", std::nullopt},
        {"white space outside PEM", "YWJj YWJj", std::nullopt},
        {"PEM without its end", "-----BEGIN PUBLIC KEY-----\nYWJj\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extension_id_for_key(c.key), c.id);
    }
}

// --- manifests --------------------------------------------------------------------------------

class ManifestTest : public ::testing::Test {
  protected:
    fs::path folder() const { return dir.path() / "ext"; }
    fake::TempDir dir;
};

TEST_F(ManifestTest, ReadsNameVersionAndContentScripts) {
    make_extension(folder(), {{"manifest.json", manifest("Mark", R"(, "content_scripts": [
                                  {"matches": ["https://*.example.com/*"],
                                   "exclude_matches": ["https://www.example.com/private*"],
                                   "js": ["a.js", "lib/b.js"], "css": ["s.css"],
                                   "run_at": "document_start", "all_frames": true},
                                  {"matches": ["<all_urls>"], "js": ["a.js"]}]
                                  // comments are allowed, as in Chromium
                              )")},
                              {"a.js", "one();"},
                              {"lib/b.js", "\xEF\xBB\xBFtwo();"},
                              {"s.css", "body{color:red}"}});
    const auto read = read_manifest(folder());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Mark");
    EXPECT_EQ(read->version, "1.0");
    ASSERT_EQ(read->content_scripts.size(), 2u);
    const auto& first = read->content_scripts[0];
    ASSERT_EQ(first.js.size(), 2u);
    EXPECT_EQ(first.js[0].text, "one();");
    EXPECT_EQ(first.js[1].text, "two();") << "the byte-order mark is dropped";
    ASSERT_EQ(first.css.size(), 1u);
    EXPECT_EQ(first.css[0].text, "body{color:red}");
    EXPECT_EQ(first.run_at, ContentScript::RunAt::DocumentStart);
    EXPECT_TRUE(first.all_frames);
    EXPECT_EQ(first.target.allow_list(), std::vector<std::string>{"https://*.example.com/*"});
    EXPECT_FALSE(first.target.exact()) << "the exclude names a path";
    const auto& second = read->content_scripts[1];
    EXPECT_EQ(second.run_at, ContentScript::RunAt::DocumentIdle);
    EXPECT_FALSE(second.all_frames);
    EXPECT_TRUE(second.target.exact());
}

TEST_F(ManifestTest, PathsWithOneLeadingSlashNameTheFolderItself) {
    make_extension(folder(), {{"manifest.json", manifest("Slash", R"(, "content_scripts": [
                                  {"matches": ["<all_urls>"], "js": ["/a.js", "/lib/b.js"],
                                   "css": ["/s.css"]}],
                                  "background": {"scripts": ["/lib/b.js"]},
                                  "web_accessible_resources": [
                                      {"resources": ["/img/*"], "matches": ["<all_urls>"]}])")},
                              {"a.js", "one();"},
                              {"lib/b.js", "two();"},
                              {"s.css", "body{}"}});
    const auto read = read_manifest(folder());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->content_scripts.size(), 1u);
    const auto& script = read->content_scripts[0];
    ASSERT_EQ(script.js.size(), 2u);
    EXPECT_EQ(script.js[0].path, "a.js");
    EXPECT_EQ(script.js[0].text, "one();");
    EXPECT_EQ(script.js[1].path, "lib/b.js");
    EXPECT_EQ(script.css.at(0).text, "body{}");
    EXPECT_EQ(read->background.files, std::vector<std::string>{"lib/b.js"});
    ASSERT_EQ(read->web_accessible.size(), 1u);
    EXPECT_EQ(read->web_accessible[0].globs, std::vector<std::string>{"img/*"});

    // Only one slash goes, as in Chromium: two name a path from the file system's root.
    make_extension(dir.path() / "two", {{"manifest.json", manifest("Two", R"(, "content_scripts": [
                                            {"matches": ["<all_urls>"], "js": ["//a.js"]}])")},
                                        {"a.js", "one();"}});
    EXPECT_FALSE(read_manifest(dir.path() / "two"));
}

TEST_F(ManifestTest, IdComesFromTheKeyOrElseFromThePath) {
    make_extension(folder(), {{"manifest.json", manifest("Plain")}});
    EXPECT_EQ(read_manifest(folder())->id, extension_id_for_path(fs::canonical(folder()).string()));
    const auto keyed = [&](const std::string& key) {
        const auto here = dir.path() / "keyed";
        fs::remove_all(here);
        make_extension(here, {{"manifest.json", manifest("Keyed", ", \"key\": " + key)}});
        return read_manifest(here);
    };
    EXPECT_EQ(keyed(nlohmann::json(kKey).dump())->id, kKeyId);
    EXPECT_FALSE(keyed("\"not a key\"")) << "Chromium refuses a key it cannot read";
    EXPECT_FALSE(keyed("42"));
}

TEST_F(ManifestTest, ReadsBackgroundsAsChromiumTakesThem) {
    using Kind = Background::Kind;
    struct Case {
        const char* what;
        int version;
        const char* background;
        std::optional<Kind> kind;  // nothing: refused
        std::vector<std::string> files;
        bool module;
    };
    const std::vector<Case> cases = {
        {"none", 3, nullptr, Kind::None, {}, false},
        {"service worker",
         3,
         R"({"service_worker": "sw.js"})",
         Kind::ServiceWorker,
         {"sw.js"},
         false},
        {"module worker",
         3,
         R"({"service_worker": "/sw.js", "type": "module"})",
         Kind::ServiceWorker,
         {"sw.js"},
         true},
        {"V3 worker beside scripts for Firefox",
         3,
         R"({"service_worker": "sw.js", "scripts": ["a.js"]})",
         Kind::ServiceWorker,
         {"sw.js"},
         false},
        {"V3 scripts alone, as Firefox runs them",
         3,
         R"({"scripts": ["a.js", "b.js"]})",
         Kind::Scripts,
         {"a.js", "b.js"},
         false},
        {"V2 page",
         2,
         R"({"page": "bg.html", "persistent": false})",
         Kind::Page,
         {"bg.html"},
         false},
        {"V2 scripts",
         2,
         R"({"scripts": ["b.js", "a.js"]})",
         Kind::Scripts,
         {"b.js", "a.js"},
         false},
        {"V2 takes no service worker", 2, R"({"service_worker": "sw.js"})", Kind::None, {}, false},
        {"missing worker", 3, R"({"service_worker": "gone.js"})", std::nullopt, {}, false},
        {"missing script", 2, R"({"scripts": ["a.js", "gone.js"]})", std::nullopt, {}, false},
        {"page and scripts",
         2,
         R"({"page": "bg.html", "scripts": ["a.js"]})",
         std::nullopt,
         {},
         false},
        {"unknown type",
         3,
         R"({"service_worker": "sw.js", "type": "shared"})",
         std::nullopt,
         {},
         false},
        {"not an object", 2, R"(["a.js"])", std::nullopt, {}, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto here = dir.path() / std::to_string(++number);
        std::string text = R"({"manifest_version": )" + std::to_string(c.version) +
                           R"(, "name": "B", "version": "1")";
        if (c.background)
            text += std::string(R"(, "background": )") + c.background;
        make_extension(here, {{"manifest.json", text + "}"},
                              {"sw.js", "self;"},
                              {"a.js", "a;"},
                              {"b.js", "b;"},
                              {"bg.html", "<script src=a.js></script>"}});
        const auto read = read_manifest(here);
        ASSERT_EQ(read.ok(), c.kind.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->background.kind, *c.kind);
        EXPECT_EQ(read->background.files, c.files);
        EXPECT_EQ(read->background.module, c.module);
    }
}

TEST_F(ManifestTest, WebAccessibleResourcesOfBothVersions) {
    make_extension(folder(), {{"manifest.json",
                               R"({"manifest_version": 2, "name": "A", "version": "1",
                                   "web_accessible_resources": ["img/*.png", 3, "/page.html"]})"}});
    auto read = read_manifest(folder());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->web_accessible.size(), 1u);
    EXPECT_TRUE(read->web_accessible[0].any_page);
    EXPECT_EQ(read->web_accessible[0].globs, (std::vector<std::string>{"img/*.png", "page.html"}));

    const auto v3 = dir.path() / "v3";
    make_extension(v3, {{"manifest.json", manifest("B", R"(, "web_accessible_resources": [
                            {"resources": ["a.css"], "matches": ["https://*.example.com/*"]},
                            {"resources": ["b.css"], "matches": ["<all_urls>"]},
                            {"resources": ["c.css"], "extension_ids": ["abc"]},
                            "d.css"])")}});
    read = read_manifest(v3);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->web_accessible.size(), 2u) << "entries for other extensions give no access";
    EXPECT_FALSE(read->web_accessible[0].any_page);
    EXPECT_EQ(read->web_accessible[0].pages.size(), 1u);
    EXPECT_TRUE(read->web_accessible[1].any_page);
}

TEST_F(ManifestTest, NameComesFromTheDefaultLocale) {
    make_extension(folder(),
                   {{"manifest.json", R"j({"manifest_version": 2, "name": "__MSG_AppName__ (x)",
                                         "version": "2", "default_locale": "de"})j"},
                    {"_locales/de/messages.json", R"({"appname": {"message": "Dunkel „Ü“"}})"},
                    {"_locales/en/messages.json", R"({"appname": {"message": "Dark"}})"}});
    const auto read = read_manifest(folder());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Dunkel „Ü“ (x)");
}

TEST_F(ManifestTest, InvalidManifestsAreRefused) {
    const std::vector<std::pair<const char*, Files>> cases = {
        {"no manifest", {{"other.json", "{}"}}},
        {"not JSON", {{"manifest.json", "{name: 1"}}},
        {"not an object", {{"manifest.json", "[1]"}}},
        {"no name", {{"manifest.json", R"({"manifest_version": 3, "version": "1"})"}}},
        {"empty name", {{"manifest.json", manifest("")}}},
        {"no version", {{"manifest.json", R"({"manifest_version": 3, "name": "A"})"}}},
        {"bad version",
         {{"manifest.json", R"({"manifest_version": 3, "name": "A", "version": "1.x"})"}}},
        {"no manifest_version", {{"manifest.json", R"({"name": "A", "version": "1"})"}}},
        {"manifest_version 1",
         {{"manifest.json", R"({"manifest_version": 1, "name": "A", "version": "1"})"}}},
        {"manifest_version 4",
         {{"manifest.json", R"({"manifest_version": 4, "name": "A", "version": "1"})"}}},
        {"manifest_version as text",
         {{"manifest.json", R"({"manifest_version": "3", "name": "A", "version": "1"})"}}},
        {"missing script",
         {{"manifest.json",
           manifest("A",
                    R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["x.js"]}])")}}},
        {"missing style sheet",
         {{"manifest.json",
           manifest("A",
                    R"(, "content_scripts": [{"matches": ["<all_urls>"], "css": ["x.css"]}])")},
          {"y.css", ""}}},
        {"script outside the folder",
         {{"manifest.json",
           manifest("A",
                    R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["../a.js"]}])")}}},
        {"bad match pattern",
         {{"manifest.json",
           manifest("A", R"(, "content_scripts": [{"matches": ["example.com"], "js": ["a.js"]}])")},
          {"a.js", ""}}},
        {"no matches",
         {{"manifest.json", manifest("A", R"(, "content_scripts": [{"js": ["a.js"]}])")},
          {"a.js", ""}}},
        {"unknown run_at",
         {{"manifest.json", manifest("A", R"(, "content_scripts": [{"matches": ["<all_urls>"],
                                           "js": ["a.js"], "run_at": "later"}])")},
          {"a.js", ""}}},
        {"message without locale",
         {{"manifest.json", R"({"manifest_version": 3, "name": "__MSG_n__", "version": "1"})"}}},
        {"locale without messages",
         {{"manifest.json", R"({"manifest_version": 3, "name": "__MSG_n__", "version": "1",
                               "default_locale": "fr"})"}}},
    };
    int number = 0;
    for (const auto& [what, files] : cases) {
        SCOPED_TRACE(what);
        const auto here = dir.path() / std::to_string(++number);
        make_extension(here, files);
        EXPECT_FALSE(read_manifest(here));
    }
    write(dir.path() / "a.js", "outside();");
}

// A manifest with the given name that takes its messages from _locales/de.
std::string localized_manifest(const std::string& name, const std::string& extra = {}) {
    const auto quoted = nlohmann::json(name).dump();
    return R"({"manifest_version": 3, "version": "1", "default_locale": "de", "name": )" + quoted +
           extra + "}";
}

TEST_F(ManifestTest, MessageReferencesAreScannedInNamesOfAnyLength) {
    const std::string letters(50000, 'a');
    const auto messages =
        nlohmann::json{
            {"x", {{"message", "X"}}}, {"Y", {{"message", "Y"}}}, {letters, {{"message", "Lang"}}}}
            .dump();
    std::string umlauts;
    for (int i = 0; i < 255; ++i)
        umlauts += "ü";
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> shown;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"50,000 letters, never closed", "__MSG_" + letters, std::nullopt},
        {"50,000 letters, no such message", "__MSG_" + letters + "b__", std::nullopt},
        {"50,000 letters, a message", "__MSG_" + letters + "__", "Lang"},
        {"no such message", "__MSG_missing__", std::nullopt},
        {"two messages, keys ignore case", "__MSG_X__ und __MSG_y__", "X und Y"},
        {"the key ends at the first __", "__MSG_x__y__", "Xy__"},
        {"not a key stays text", "__MSG_a b__ __MSG_x__", "__MSG_a b__ X"},
        {"255 characters", umlauts, umlauts},
        {"256 characters", umlauts + "x", std::nullopt},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto here = dir.path() / std::to_string(++number);
        make_extension(here, {{"manifest.json", localized_manifest(c.name)},
                              {"_locales/de/messages.json", messages}});
        const auto read = read_manifest(here);
        ASSERT_EQ(read.ok(), c.shown.has_value());
        if (read) {
            EXPECT_EQ(read->name, *c.shown);
        }
    }
}

TEST_F(ManifestTest, ReadSizesAreBounded) {
    auto padded = [](std::string text, std::size_t size) {
        text.insert(text.size() - 1, std::string(size - text.size(), ' '));
        return text;
    };
    auto scripts = [](int times) {
        auto list = nlohmann::json::array();
        for (int i = 0; i < times; ++i)
            list.push_back("big.js");
        return R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": )" + list.dump() + "}]";
    };
    const std::string ten_mib(10 * kMiB, 'x');
    const auto one_script =
        manifest("A", R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["a.js"]}])");
    struct Case {
        const char* what;
        Files files;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"manifest at its limit", {{"manifest.json", padded(manifest("A"), kManifestLimit)}}, true},
        {"manifest above it",
         {{"manifest.json", padded(manifest("A"), kManifestLimit + 1)}},
         false},
        {"manifest nested deep",
         {{"manifest.json", "{\"a\": " + std::string(400000, '[') + std::string(400000, ']') +
                                R"(, "manifest_version": 3, "name": "A", "version": "1"})"}},
         true},
        {"messages above their limit",
         {{"manifest.json", localized_manifest("__MSG_x__")},
          {"_locales/de/messages.json", padded(R"({"x": {"message": "X"}})", kMessagesLimit + 1)}},
         false},
        {"script at its limit",
         {{"manifest.json", one_script}, {"a.js", std::string(kContentLimit, 'x')}},
         true},
        {"script above it",
         {{"manifest.json", one_script}, {"a.js", std::string(kContentLimit + 1, 'x')}},
         false},
        {"one file named six times: 60 MiB",
         {{"manifest.json", manifest("A", scripts(6))}, {"big.js", ten_mib}},
         true},
        {"seven times: 70 MiB",
         {{"manifest.json", manifest("A", scripts(7))}, {"big.js", ten_mib}},
         false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto here = dir.path() / std::to_string(++number);
        make_extension(here, c.files);
        EXPECT_EQ(read_manifest(here).ok(), c.accepted);
        fs::remove_all(here);
    }
}

// The ways a folder could lead a read outside itself. needs_links: the case makes symbolic
// links, which not every system lets a test make.
struct OutsideCase {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& outside)> make;
    bool accepted;
    bool needs_links;
};

std::string script_manifest(const std::string& list) {
    return manifest("A", R"(, "content_scripts": [{"matches": ["<all_urls>"], )" + list + "}]");
}

void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

const std::vector<OutsideCase>& outside_cases() {
    static const std::vector<OutsideCase> cases = {
        {"script linked out",
         [](const fs::path& f, const fs::path& outside) {
             make_extension(f, {{"manifest.json", script_manifest(R"("js": ["a.js"])")}});
             link(outside / "x.js", f / "a.js");
         },
         false, true},
        {"script linked out by a relative link",
         [](const fs::path& f, const fs::path&) {
             make_extension(f, {{"manifest.json", script_manifest(R"("js": ["a.js"])")}});
             link("../outside/x.js", f / "a.js");
         },
         false, true},
        {"style sheet linked out",
         [](const fs::path& f, const fs::path& outside) {
             make_extension(f, {{"manifest.json", script_manifest(R"("css": ["a.css"])")}});
             link(outside / "x.css", f / "a.css");
         },
         false, true},
        {"script in a folder linked out",
         [](const fs::path& f, const fs::path& outside) {
             make_extension(f, {{"manifest.json", script_manifest(R"("js": ["lib/x.js"])")}});
             link(outside, f / "lib");
         },
         false, true},
        {"script named by an absolute path",
         [](const fs::path& f, const fs::path&) {
             // As JSON: the backslashes of a Windows path doubled.
             const auto absolute = nlohmann::json(files::utf8_of(f / "a.js")).dump();
             make_extension(f, {{"manifest.json", script_manifest("\"js\": [" + absolute + "]")},
                                {"a.js", "inside();"}});
         },
         false, false},
        {"script named by a path that climbs out",
         [](const fs::path& f, const fs::path&) {
             make_extension(f,
                            {{"manifest.json", script_manifest(R"("js": ["../outside/x.js"])")}});
         },
         false, false},
        {"_locales linked out",
         [](const fs::path& f, const fs::path& outside) {
             make_extension(f, {{"manifest.json", localized_manifest("__MSG_n__")}});
             link(outside, f / "_locales");
         },
         false, true},
        {"messages.json linked out",
         [](const fs::path& f, const fs::path& outside) {
             make_extension(f, {{"manifest.json", localized_manifest("__MSG_n__")}});
             link(outside / "messages.json", f / "_locales/de/messages.json");
         },
         false, true},
        {"manifest.json linked out",
         [](const fs::path& f, const fs::path& outside) {
             fs::create_directories(f);
             link(outside / "manifest.json", f / "manifest.json");
         },
         false, true},
#ifndef _WIN32
        // Windows has no pipes in the file system.
        {"a pipe as script",
         [](const fs::path& f, const fs::path&) {
             make_extension(f, {{"manifest.json", script_manifest(R"("js": ["a.js"])")}});
             ASSERT_EQ(::mkfifo((f / "a.js").c_str(), 0600), 0);
         },
         false, false},
#endif
        {"links that stay inside",
         [](const fs::path& f, const fs::path&) {
             make_extension(f, {{"manifest.json", script_manifest(R"("js": ["a.js", "b/x.js"])")},
                                {"src/a.js", "inside();"},
                                {"src/x.js", "inside();"}});
             link("src/a.js", f / "a.js");
             link(f / "src", f / "b");
         },
         true, true},
    };
    return cases;
}

void expect_outside_cases(const fs::path& dir, bool with_links) {
    const auto outside = dir / "outside";
    make_extension(outside, {{"x.js", "secret();"},
                             {"x.css", "body{}"},
                             {"manifest.json", manifest("Outside")},
                             {"messages.json", R"({"n": {"message": "N"}})"},
                             {"de/messages.json", R"({"n": {"message": "N"}})"}});
    int number = 0;
    for (const auto& c : outside_cases()) {
        if (c.needs_links != with_links)
            continue;
        SCOPED_TRACE(c.what);
        const auto here = dir / std::to_string(++number);
        c.make(here, outside);
        EXPECT_EQ(read_manifest(here).ok(), c.accepted);
    }
    EXPECT_GT(number, 0);
}

#ifndef _WIN32
// A folder of the extension swapped for a link out of it while the files are read: no read may
// take the file outside. Each path component is opened from the folder above it without
// following a link, so the swap can only make a read fail. (Checking the resolved path first and
// opening it afterwards let about one read in a hundred through.)
TEST(ExtensionFolderRace, AFolderSwappedForALinkNeverLeadsOutside) {
    fake::TempDir dir;
    const auto folder = dir.path() / "ext";
    const auto outside = dir.path() / "outside";
    write(folder / "lib" / "a.js", "inside");
    write(outside / "a.js", "outside");
    fs::create_directory_symlink(outside, folder / "lib-link");
    auto extension = ExtensionFolder::open(folder);
    ASSERT_TRUE(extension);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const auto lib = (folder / "lib").string(), link = (folder / "lib-link").string();
        while (!done)
            ::renameat2(AT_FDCWD, lib.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int inside = 0, leaked = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto text = extension->read("lib/a.js", 64);
        inside += text == "inside";
        leaked += text == "outside";
    }
    done = true;
    swapper.join();
    EXPECT_EQ(leaked, 0) << "reads that took the file outside the folder";
    EXPECT_GT(inside, 0) << "the folder was there at times";
}
#endif

TEST_F(ManifestTest, NothingIsReadFromOutsideTheFolder) {
    expect_outside_cases(dir.path(), false);
}

TEST_F(ManifestTest, NothingIsReadThroughLinksOutOfTheFolder) {
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    expect_outside_cases(dir.path(), true);
}

#ifdef _WIN32
// Windows has no system tree of packaged extensions: no link may lead out of a folder.
TEST(TrustedTreeTest, WindowsTrustsNothingOutsideTheFolder) {
    EXPECT_TRUE(TrustedTree::system().root.empty());
    EXPECT_FALSE(TrustedTree::system().holds("C:\\Windows\\win.ini"));
}
#else
// A trusted tree of the test's own: the test's user stands in for root, and the folders are
// made unwritable for others as a system's are.
TEST_F(ManifestTest, LinksMayLeadIntoATreeOnlyItsOwnerCanChange) {
    const auto system = dir.path() / "usr";
    make_extension(system, {{"share/javascript/lib.js", "library();"},
                            {"share/javascript/open/lib.js", "library();"},
                            {"share/javascript/group/lib.js", "library();"},
                            {"share/javascript/written.js", "library();"},
                            {"share/javascript/real.js", "library();"}});
    for (const auto& entry : fs::recursive_directory_iterator(system))
        fs::permissions(entry.path(), fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(system, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(system / "share/javascript/open", fs::perms::others_write,
                    fs::perm_options::add);
    fs::permissions(system / "share/javascript/group", fs::perms::group_write,
                    fs::perm_options::add);
    fs::permissions(system / "share/javascript/written.js", fs::perms::others_write,
                    fs::perm_options::add);
    // A link inside the trusted tree to a file of it stays trusted.
    fs::create_symlink("real.js", system / "share/javascript/linked.js");
    const auto elsewhere = dir.path() / "home";
    make_extension(elsewhere, {{"lib.js", "secret();"}});
    const TrustedTree trusted{fs::canonical(system), static_cast<std::uint32_t>(::getuid())};

    struct Case {
        const char* what;
        fs::path target;
        TrustedTree tree;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"into the trusted tree", system / "share/javascript/lib.js", trusted, true},
        {"by a relative link", "../../usr/share/javascript/lib.js", trusted, true},
        {"through a link inside it", system / "share/javascript/linked.js", trusted, true},
        {"elsewhere", elsewhere / "lib.js", trusted, false},
        {"a folder on the way writable by others", system / "share/javascript/open/lib.js", trusted,
         false},
        {"a folder on the way writable by its group", system / "share/javascript/group/lib.js",
         trusted, false},
        {"a file writable by others", system / "share/javascript/written.js", trusted, false},
        {"another owner",
         system / "share/javascript/lib.js",
         {trusted.root, static_cast<std::uint32_t>(::getuid()) + 1},
         false},
        {"no trusted tree", system / "share/javascript/lib.js", {}, false},
        {"the tree's root itself as a script", system, trusted, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto here = dir.path() / ("ext" + std::to_string(++number));
        make_extension(here, {{"manifest.json", manifest("Linked", R"(, "content_scripts": [
                                  {"matches": ["<all_urls>"], "js": ["lib/lib.js"]}])")}});
        fs::create_directories(here / "lib");
        fs::create_symlink(c.target, here / "lib/lib.js");
        const auto read = read_manifest(here, c.tree);
        ASSERT_EQ(read.ok(), c.accepted);
        if (read) {
            EXPECT_EQ(read->content_scripts.at(0).js.at(0).text, "library();");
        }
    }
    // The system's own tree is /usr, owned by root.
    EXPECT_EQ(TrustedTree::system().root, fs::path("/usr"));
    EXPECT_EQ(TrustedTree::system().owner, 0u);
}

#endif

// --- what Veska does not offer ------------------------------------------------------------------

TEST_F(ManifestTest, TheViewSaysWhatAnExtensionNeedsThatIsMissing) {
    struct Case {
        const char* what;
        std::string extra;  // manifest keys after name and version
        std::vector<std::string> parts;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"content scripts only", R"(, "icons": {"16": "i.png"}, "description": "d")", {}, ""},
        {"no quota to lift", R"(, "permissions": ["unlimitedStorage", "background"])", {}, ""},
        {"storage is offered", R"(, "permissions": ["storage", "unlimitedStorage"])", {}, ""},
        {"a background with launch events only",
         R"(, "background": {"service_worker": "sw.js"})",
         {},
         ""},
        {"a background that hears messages", R"(, "background": {"scripts": ["talk.js"]})", {}, ""},
        {"a background with ports and tabs",
         R"(, "background": {"scripts": ["ports.js"]})",
         {},
         ""},
        {"the tab interfaces are offered, activeTab is not granted",
         R"(, "permissions": ["tabs", "scripting", "webNavigation", "activeTab"])",
         {"activeTab"},
         "activeTab wird nicht unterstützt"},
        {"content scripts that use the offered interfaces",
         R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["plain.js", "api.js"]}])",
         {},
         ""},
        {"content scripts that use missing ones, each once, by name",
         R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["more.js"]}])",
         {"chrome.bookmarks"},
         "chrome.bookmarks wird nicht unterstützt"},
        {"content scripts that do not",
         R"(, "content_scripts": [{"matches": ["<all_urls>"], "js": ["plain.js"]}])",
         {},
         ""},
        {"cookies, which backgrounds read",
         R"(, "permissions": ["cookies", "storage", "<all_urls>"])",
         {},
         ""},
        {"declarativeNetRequest, its rulesets and its calls are offered",
         R"(, "permissions": ["declarativeNetRequest", "declarativeNetRequestWithHostAccess"],
             "declarative_net_request": {"rule_resources": []},
             "background": {"service_worker": "dnr.js"})",
         {},
         ""},
        {"one part",
         R"(, "page_action": {"default_popup": "p.html"})",
         {"Toolbar-Schaltfläche"},
         "Toolbar-Schaltfläche wird nicht unterstützt"},
        {"an action, an options page and menu items are offered",
         R"(, "action": {"default_popup": "p.html"}, "options_page": "o.html",
             "options_ui": {"page": "o.html"}, "permissions": ["contextMenus", "menus"])",
         {},
         ""},
        {"keys (in the order of their names), then permissions, each once",
         R"(, "browser_action": {}, "permissions": ["tabs", "storage", "https://*/*", "menus",
             "contextMenus", "history"], "page_action": {}, "optional_permissions": ["tabs"])",
         {"Toolbar-Schaltfläche", "chrome.history"},
         "Toolbar-Schaltfläche und chrome.history werden nicht unterstützt"},
        {"more than four",
         R"(, "options_ui": {}, "commands": {}, "permissions": ["bookmarks", "history",
             "downloads", "proxy", "topSites"])",
         {"Tastenkürzel", "chrome.bookmarks", "chrome.history", "chrome.downloads", "chrome.proxy",
          "chrome.topSites"},
         "Tastenkürzel, chrome.bookmarks, chrome.history, chrome.downloads und 2 weitere "
         "werden nicht unterstützt"},
        {"alarms and native messaging are offered to backgrounds",
         R"(, "background": {"service_worker": "timer.js"}, "permissions": ["alarms",
             "nativeMessaging"])",
         {},
         ""},
        {"webRequest is offered, blocking it is not in V3",
         R"(, "permissions": ["webRequest", "webRequestBlocking", "<all_urls>"])",
         {"blockierendes chrome.webRequest"},
         "blockierendes chrome.webRequest wird nicht unterstützt"},
        {"declarativeNetRequest's feedback is not",
         R"(, "permissions": ["declarativeNetRequest", "declarativeNetRequestFeedback"])",
         {"declarativeNetRequest-Rückmeldung"},
         "declarativeNetRequest-Rückmeldung wird nicht unterstützt"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto here = dir.path() / std::to_string(++number);
        make_extension(here, {{"manifest.json", manifest("N", c.extra)},
                              {"sw.js", "chrome.runtime.onInstalled.addListener(() => {});"},
                              {"talk.js", "chrome.runtime.onMessage.addListener(() => {});"},
                              {"plain.js", "document.body.dataset.connected = 1;"},
                              {"dnr.js", "chrome.declarativeNetRequest.getDynamicRules();"},
                              {"api.js",
                               "browser.storage.local.get(); chrome.i18n.getMessage('a');"
                               " chrome.runtime.sendMessage(1); webbrowser.tabs = 1;"},
                              {"ports.js",
                               "chrome.runtime.onConnect.addListener(p => {});"
                               " chrome.tabs.query({});"},
                              {"more.js",
                               "browser.tabs.query({}); chrome.bookmarks.create();"
                               " chrome.tabs.get(1);"},
                              {"timer.js",
                               "chrome.alarms.create({periodInMinutes: 1});"
                               " chrome.runtime.connectNative('a.b');"}});
        const auto read = read_manifest(here);
        ASSERT_TRUE(read);
        EXPECT_EQ(unsupported_parts(*read), c.parts);
        EXPECT_EQ(unsupported_line(unsupported_parts(*read)), c.line);
    }
}

// --- the files an extension serves ------------------------------------------------------------

TEST_F(ManifestTest, WebPagesGetOnlyTheFilesListedForThem) {
    make_extension(folder(), {{"manifest.json", manifest("W", R"(, "web_accessible_resources": [
                                  {"resources": ["img/*.png", "page.html"],
                                   "matches": ["https://*.example.com/*"]},
                                  {"resources": ["open/*"], "matches": ["<all_urls>"]}])")}});
    const auto v3 = read_manifest(folder());
    ASSERT_TRUE(v3);
    const auto v2_folder = dir.path() / "v2";
    make_extension(v2_folder,
                   {{"manifest.json", R"({"manifest_version": 2, "name": "W", "version": "1",
                                          "web_accessible_resources": ["*.css"]})"}});
    const auto v2 = read_manifest(v2_folder);
    ASSERT_TRUE(v2);
    struct Case {
        const Manifest* manifest;
        const char* path;
        const char* page;
        bool accessible;
    };
    const std::vector<Case> cases = {
        {&*v3, "img/a.png", "https://www.example.com/x", true},
        {&*v3, "img/deep/a.png", "https://example.com/", true},
        {&*v3, "img/a.png.js", "https://example.com/", false},
        {&*v3, "img/a.png", "https://other.test/", false},
        {&*v3, "img/a.png", "", false},
        {&*v3, "page.html", "https://a.example.com/", true},
        {&*v3, "background.js", "https://a.example.com/", false},
        {&*v3, "open/x.js", "http://other.test/", true},
        {&*v3, "open/x.js", "", true},
        {&*v2, "a/b.css", "", true},
        {&*v2, "a.js", "http://other.test/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " for " + c.page);
        EXPECT_EQ(web_accessible(c.manifest->web_accessible, c.path, c.page), c.accessible);
    }
}

TEST(ExtensionResources, GlobsTypesAndAddresses) {
    struct Glob {
        const char* glob;
        const char* text;
        bool matches;
    };
    for (const auto& c : std::vector<Glob>{{"*", "a/b.c", true},
                                           {"a*c", "abc", true},
                                           {"a*c", "ab/c", true},
                                           {"a*c", "abcd", false},
                                           {"*.png", "x.png", true},
                                           {"*.png", "x.pngx", false},
                                           {"a*b*c", "axxbyyc", true},
                                           {"a*b*c", "axxcyyb", false},
                                           {"exact.js", "exact.js", true},
                                           {"exact.js", "exact.jsx", false},
                                           {"", "", true}}) {
        EXPECT_EQ(glob_matches(c.glob, c.text), c.matches) << c.glob << " " << c.text;
    }
    EXPECT_EQ(content_type("js/app.JS"), "text/javascript");
    EXPECT_EQ(content_type("index.html"), "text/html");
    EXPECT_EQ(content_type("a.tar.gz"), "application/octet-stream");
    EXPECT_EQ(content_type("dir.js/noext"), "application/octet-stream");
    EXPECT_EQ(extension_url("abc", "a b/ü?#x.js"), "chrome-extension://abc/a%20b/%C3%BC%3F%23x.js");
}

TEST_F(ManifestTest, BackgroundPagesCarryDataNeverCode) {
#ifdef _WIN32
    // Windows' file names cannot hold " < >; how the page escapes them shows on POSIX.
    const std::string odd = "a b ü.js";
    const std::string odd_source = "/a%20b%20%C3%BC.js";
#else
    const std::string odd = "a \"b\" <c>.js";
    const std::string odd_source = "/a%20%22b%22%20%3Cc%3E.js";
#endif
    make_extension(folder(), {{"manifest.json", manifest("B</script>", R"(, "description": " ",
                                  "background": {"scripts": [)" + nlohmann::json(odd).dump() +
                                                                           R"(, "d.js"]})")},
                              {odd, ""},
                              {"d.js", ""}});
    auto read = read_manifest(folder());
    ASSERT_TRUE(read);
    EXPECT_EQ(background_path(read->background), kGeneratedBackgroundPage);
    EXPECT_EQ(generated_background_page(read->background),
              "<!doctype html>\n<meta charset=\"utf-8\">\n"
              "<script src=\"" +
                  odd_source +
                  "\"></script>\n"
                  "<script src=\"/d.js\"></script>\n");
    read->background.module = true;
    EXPECT_NE(generated_background_page(read->background).find("<script type=\"module\" src="),
              std::string::npos);
    const auto script = background_script(*read, Launch{Launch::Reason::Update, "0.9"}, {});
    // The data is one JSON value after the function, in plain ASCII.
    const auto function = resources::extension_api_script();
    ASSERT_TRUE(script.starts_with(function));
    const auto call = script.substr(function.size());
    ASSERT_TRUE(call.starts_with("(") && call.ends_with(");\n")) << call;
    const auto data = nlohmann::json::parse(call.substr(1, call.size() - 4));
    EXPECT_EQ(data["id"], read->id);
    EXPECT_EQ(data["launch"], "update");
    EXPECT_EQ(data["previousVersion"], "0.9");
    EXPECT_EQ(data["manifest"]["name"], "B</script>");
    EXPECT_EQ(data["worker"], false);
    EXPECT_TRUE(std::all_of(call.begin(), call.end(), [](unsigned char c) { return c < 0x80; }));

    Background page{Background::Kind::Page, {"bg.html"}, false};
    EXPECT_EQ(background_path(page), "bg.html");
    EXPECT_EQ(background_path(Background{}), "");
}

// --- match patterns ---------------------------------------------------------------------------

TEST(MatchPatternTest, CoversTheAddressesChromiumCovers) {
    struct Case {
        const char* pattern;
        const char* address;  // as location gives it: scheme://host[:port]path?query
        bool covered;
    };
    const std::vector<Case> cases = {
        {"https://*.example.com/*", "https://example.com/", true},
        {"https://*.example.com/*", "https://a.b.example.com/x?y", true},
        {"https://*.example.com/*", "https://badexample.com/", false},
        {"https://*.example.com/*", "http://example.com/", false},
        {"*://example.com/*", "http://example.com/", true},
        {"*://example.com/*", "https://example.com:8443/a", true},
        {"*://example.com/*", "ftp://example.com/", false},
        {"http://example.com/a*", "http://example.com/a/b", true},
        {"http://example.com/a*", "http://example.com/ba", false},
        {"http://example.com/*b", "http://example.com/x?b", true},
        {"http://example.com/a.html", "http://example.com/aXhtml", false},
        {"http://localhost:8080/*", "http://localhost:8080/x", true},
        {"http://localhost:8080/*", "http://localhost:9090/x", false},
        {"http://localhost:80/*", "http://localhost/x", true},
        {"http://*/*", "http://[::1]:3000/", true},
        {"<all_urls>", "file:///home/a.html", true},
        {"<all_urls>", "https://any.where/", true},
        {"file:///home/*", "file:///home/a.html", true},
        {"file:///home/*", "file:///etc/passwd", false},
        {"HTTPS://EXAMPLE.com/Path", "https://example.com/Path", true},
        {"HTTPS://EXAMPLE.com/Path", "https://example.com/path", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.address);
        const auto pattern = parse_match_pattern(c.pattern);
        ASSERT_TRUE(pattern);
        EXPECT_EQ(std::regex_search(c.address, std::regex(address_regex(*pattern))), c.covered);
    }
}

TEST(MatchPatternTest, InvalidPatternsAreRefused) {
    for (const char* text :
         {"example.com", "chrome://settings/*", "http://example.com", "http://a*.example.com/*",
          "http:///x", "file://host/x", "http://host:port/*", "http://*.:80/*"}) {
        EXPECT_FALSE(parse_match_pattern(text)) << text;
    }
}

TEST(MatchPatternTest, OnlyExactPatternsGoToWebKitAsTheyAre) {
    ScriptTarget target;
    target.matches = {*parse_match_pattern("*://*.example.com/*"),
                      *parse_match_pattern("<all_urls>")};
    target.excludes = {*parse_match_pattern("https://ads.example.com/*")};
    EXPECT_TRUE(target.exact());
    EXPECT_EQ(target.guard(), "");
    EXPECT_EQ(target.block_list(), std::vector<std::string>{"https://ads.example.com/*"});
    EXPECT_EQ(target.allow_list(),
              (std::vector<std::string>{"http://*.example.com/*", "https://*.example.com/*",
                                        "http://*/*", "https://*/*", "file:///*", "ftp://*/*",
                                        "ws://*/*", "wss://*/*"}));

    // A path or a port: WebKit gets the host's whole site, the guard decides.
    target.matches = {*parse_match_pattern("https://example.com:8443/app/*")};
    target.excludes = {*parse_match_pattern("https://example.com/app/admin*")};
    EXPECT_FALSE(target.exact());
    EXPECT_EQ(target.allow_list(), std::vector<std::string>{"https://example.com/*"});
    EXPECT_TRUE(target.block_list().empty());
    EXPECT_NE(target.guard().find("throw"), std::string::npos);
}

TEST(Registry, UnreadableOrForeignContentGivesNoExtensions) {
    fake::TempDir dir;
    const auto file = dir.path() / "extensions.json";
    EXPECT_TRUE(read_registry(file).empty());
    write(file, "{broken");
    EXPECT_TRUE(read_registry(file).empty());
    write(file, R"([{"folder": "/a", "name": "A"}, {"folder": 3}, "x", {"folder": "/b"}])");
    const auto read = read_registry(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].folder, "/a");
    EXPECT_EQ(read[1].folder, "/b");
    EXPECT_TRUE(write_registry(dir.path() / "new" / "extensions.json", read));
    EXPECT_EQ(read_registry(dir.path() / "new" / "extensions.json").size(), 2u);

    // Ids are kept when they have an id's form; anything else is read as none.
    write(file, std::string(R"([{"folder": "/a", "id": ")") + kKeyId +
                    R"("}, {"folder": "/b", "id": "../x"}, {"folder": "/c", "id": 7}])");
    const auto ids = read_registry(file);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].id, kKeyId);
    EXPECT_EQ(ids[1].id, "");
    EXPECT_EQ(ids[2].id, "");
}

}  // namespace
}  // namespace veska::extensions
