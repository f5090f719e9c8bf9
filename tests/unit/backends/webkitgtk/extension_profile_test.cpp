// The extension profile of the WebKitGTK backend: installing, listing and removing unpacked
// extensions over real WebKit user-content managers, and what comes back at the next start.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/extension_net_request.hpp"
#include "backends/webkitgtk/extensions/extension_profile.hpp"
#include "extensions/runtime/dnr_state.hpp"
#include "extensions/unpacked/extension_files.hpp"
#include "extensions/unpacked/extension_id.hpp"
#include "extensions/unpacked/extension_manifest.hpp"
#include "extensions/unpacked/extension_match.hpp"
#include "extensions/unpacked/extension_registry.hpp"
#include "fake/extension_folders.hpp"
#include "fake/temp_dir.hpp"

namespace veska::webkitgtk {
namespace {

using extensions::extension_id_for_path;
using extensions::registry_path;
using extensions::write_registry;
using fake::Files;
using fake::make_extension;
using fake::manifest;
using fake::write;
namespace fs = std::filesystem;

// --- the profile ------------------------------------------------------------------------------

class ProfileTest : public ::testing::Test {
  protected:
    // The manager belongs to the fixture and not to a profile, so a test can end one profile and
    // start the next over the same manager. The reference taken here is given back in the
    // destructor; by then the profiles, which are locals of the test bodies, are gone.
    ProfileTest() : manager(webkit_user_content_manager_new()) {}
    ~ProfileTest() override { g_object_unref(manager); }

    // Each call makes a new profile over the same folder and manager, so a second call stands for
    // the browser's next start. The tests end the earlier profile first.
    std::unique_ptr<ExtensionProfile> start() {
        return std::make_unique<ExtensionProfile>(web().string(), manager);
    }
    fs::path web() const { return dir.path() / "Veska" / "Web"; }

    // Runs the main loop until the flag is set; completions never run inside the call.
    static void run_until(const bool& done) {
        // The flag is taken by reference because a callback sets it between turns. TRUE lets a
        // turn wait for an event instead of spinning, and the bound of 10000 turns ends a wait in
        // which events keep coming but the flag stays false.
        for (int turns = 0; !done && turns < 10000; ++turns)
            g_main_context_iteration(nullptr, TRUE);
    }

    struct Listed {
        std::string name;
        std::string id;
        friend bool operator==(const Listed&, const Listed&) = default;
    };
    std::vector<Listed> list(ExtensionProfile& profile) {
        bool done = false;
        std::vector<Listed> out;
        std::shared_ptr<webview::BrowserExtensionList> got;
        EXPECT_TRUE(profile.get_browser_extensions(
            [&](Status, std::shared_ptr<webview::BrowserExtensionList> result) {
                got = std::move(result);
                done = true;
            }));
        // The callback writes to locals of this function by reference, so it has to run before the
        // function returns. It must also come from the main loop and not from within the call,
        // hence a flag that is still false here.
        EXPECT_FALSE(done);
        run_until(done);
        if (!got)
            return out;
        for (std::uint32_t i = 0; i < *got->count(); ++i) {
            auto extension = *got->at(i);
            out.push_back({*extension->name(), *extension->id()});
        }
        return out;
    }
    // Gives null when the profile refuses the folder. The call itself has to report success even
    // then, since the expectation on it holds for broken and absent folders too: a refusal arrives
    // through the completion.
    std::shared_ptr<webview::BrowserExtension> add(ExtensionProfile& profile, const fs::path& at) {
        bool done = false;
        std::shared_ptr<webview::BrowserExtension> got;
        EXPECT_TRUE(profile.add_browser_extension(
            at.string(), [&](Status, std::shared_ptr<webview::BrowserExtension> result) {
                got = std::move(result);
                done = true;
            }));
        EXPECT_FALSE(done);
        run_until(done);
        return got;
    }
    Status remove(webview::BrowserExtension& extension) {
        bool done = false;
        // Starts as a failure, so a completion that never runs cannot pass for a removal.
        Status result = kFailed;
        EXPECT_TRUE(extension.remove([&](Status status) {
            result = status;
            done = true;
        }));
        EXPECT_FALSE(done);
        run_until(done);
        return result;
    }
    // The extra text goes into the manifest as raw JSON members, so callers begin it with a comma.
    fs::path extension(const std::string& name, const std::string& extra = {}) {
        const auto folder = dir.path() / "extensions" / name;
        make_extension(folder, {{"manifest.json", manifest(name, extra)}});
        return folder;
    }

    fake::TempDir dir;
    WebKitUserContentManager* manager;
};

TEST_F(ProfileTest, InstalledExtensionsComeBackInInstallationOrder) {
    const auto zeta = extension("Zeta");
    const auto alpha = extension("Alpha");
    // Without a key in the manifest the id comes from the folder's path with links resolved; the
    // temporary folder may itself lie behind a link.
    const auto zeta_id = extension_id_for_path(fs::canonical(zeta).string());
    const auto alpha_id = extension_id_for_path(fs::canonical(alpha).string());
    {
        auto profile = start();
        EXPECT_TRUE(list(*profile).empty());
        auto added = add(*profile, zeta);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added->id(), zeta_id);
        EXPECT_EQ(*added->name(), "Zeta");
        ASSERT_TRUE(add(*profile, alpha));
        // Zeta was added first and stays first, which a list sorted by name would not give.
        EXPECT_EQ(list(*profile), (std::vector<Listed>{{"Zeta", zeta_id}, {"Alpha", alpha_id}}));
    }
    auto restarted = start();
    EXPECT_EQ(list(*restarted), (std::vector<Listed>{{"Zeta", zeta_id}, {"Alpha", alpha_id}}));

    // Removed stays removed at the next start.
    auto listed = [&] {
        // Asked for directly because list() keeps only names and ids, while a removal needs the
        // extension object itself.
        bool done = false;
        std::shared_ptr<webview::BrowserExtensionList> got;
        EXPECT_TRUE(restarted->get_browser_extensions([&](Status, auto result) {
            got = std::move(result);
            done = true;
        }));
        run_until(done);
        return got;
    }();
    auto first = *listed->at(0);
    EXPECT_TRUE(remove(*first));
    EXPECT_FALSE(remove(*first)) << "an extension is removed once";
    EXPECT_EQ(list(*restarted), (std::vector<Listed>{{"Alpha", alpha_id}}));
    // Ends the running profile before the next one starts over the same folder; the temporary
    // profile in the next line lives until list() has returned.
    restarted.reset();
    EXPECT_EQ(list(*start()), (std::vector<Listed>{{"Alpha", alpha_id}}));
}

TEST_F(ProfileTest, InvalidFoldersAreNotAdded) {
    auto profile = start();
    const auto broken = dir.path() / "broken";
    make_extension(broken, {{"manifest.json", "{"}});
    EXPECT_FALSE(add(*profile, broken));
    EXPECT_FALSE(add(*profile, dir.path() / "absent"));
    EXPECT_TRUE(list(*profile).empty());
    EXPECT_FALSE(fs::exists(registry_path(web()))) << "nothing to remember";
}

TEST_F(ProfileTest, AddingAFolderAgainKeepsOneEntryThroughLinksToo) {
    const auto folder = extension("Once");
    const auto link = dir.path() / "link";
    fs::create_directory_symlink(folder, link);
    auto profile = start();
    ASSERT_TRUE(add(*profile, folder));
    // The manifest changes between the two installations, so the name shows which reading the
    // entry holds: Twice means that the second one replaced the first.
    make_extension(folder, {{"manifest.json", manifest("Twice")}});
    auto again = add(*profile, link);
    ASSERT_TRUE(again);
    EXPECT_EQ(
        list(*profile),
        (std::vector<Listed>{{"Twice", extension_id_for_path(fs::canonical(folder).string())}}));
}

TEST_F(ProfileTest, UnreadableFolderStaysListedForRemoval) {
    const auto folder = extension("Gone soon");
    {
        auto profile = start();
        ASSERT_TRUE(add(*profile, folder));
    }
    // Removed while no profile runs, so the next start finds no manifest and the name can only be
    // the one stored at installation.
    fs::remove_all(folder);
    auto profile = start();
    const auto listed = list(*profile);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Gone soon");
}

TEST_F(ProfileTest, BadRegisteredFoldersAreSkippedAtStart) {
    // Folders that were fine when installed and changed since: a name that once overflowed the
    // stack while it was matched, a script that now links out of the folder.
    const auto long_name = extension("Long");
    const auto linked = extension("Linked", R"(, "content_scripts": [{"matches": ["<all_urls>"],
                                                                     "js": ["a.js"]}])");
    const auto good = extension("Fresh");
    make_extension(dir.path() / "outside", {{"x.js", "secret();"}});
    // The manifest of Linked names a.js, which extension() did not create; here it appears as a
    // link to a file outside the folder.
    fs::create_symlink(dir.path() / "outside" / "x.js", linked / "a.js");
    make_extension(long_name, {{"manifest.json", manifest("__MSG_" + std::string(50000, 'a'))}});
    auto id = [](const fs::path& folder) {
        return extension_id_for_path(fs::canonical(folder).string());
    };
    // Written directly, since add() would refuse the first two folders as they are now. The good
    // entry is stored as Stored while its manifest says Fresh, so the list shows whether the
    // manifest was read. It also comes last, so a start that gave up at a bad entry would miss it.
    ASSERT_TRUE(
        write_registry(registry_path(web()), {{fs::canonical(long_name).string(), "Long", ""},
                                              {fs::canonical(linked).string(), "Linked", ""},
                                              {fs::canonical(good).string(), "Stored", ""}}));

    auto profile = start();
    // Still listed under their last names, so that they can be removed; the good one is read.
    EXPECT_EQ(list(*profile),
              (std::vector<Listed>{
                  {"Long", id(long_name)}, {"Linked", id(linked)}, {"Fresh", id(good)}}));
    EXPECT_FALSE(add(*profile, long_name)) << "refused again when installed anew";
    EXPECT_FALSE(add(*profile, linked));
}

TEST_F(ProfileTest, AKeyedExtensionHasOneIdWhereverItLies) {
    // printf %s KEY | base64 -d | sha256sum, 0-f as a-p.
    const std::string key =
        R"(, "key": "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAsGU5Rev7i1m6rGC+XP4c0QBKNwNvDNQ1cvFh6wMfahQ4xTb9F8dbLv3gj4mgu3MM5ZwPrWa+fWRa+J5mlPdCA==")";
    // 32 letters at four bits each, so 16 bytes of the digest. The folder's path has no part in
    // it, unlike the ids of extensions without a key.
    const std::string id = "llpkcaghlimadjdbfdhffdnkcppaleog";
    const auto first = extension("Erste", key);
    const auto second = dir.path() / "elsewhere";
    // The same key in another folder gives the same id. The commands entry makes this copy report
    // something unsupported, so it can be told from the first by more than its name.
    make_extension(second, {{"manifest.json", manifest("Zweite", key + R"(, "commands": {})")}});
    {
        auto profile = start();
        auto added = add(*profile, first);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added->id(), id);
        EXPECT_EQ(*added->unsupported(), "");
        // The same extension from another folder takes the first one's place.
        added = add(*profile, second);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added->unsupported(), "Tastenkürzel wird nicht unterstützt");
        EXPECT_EQ(list(*profile), (std::vector<Listed>{{"Zweite", id}}));
    }
    // It comes back from the second folder; unreadable, it keeps its id for removal.
    EXPECT_EQ(list(*start()), (std::vector<Listed>{{"Zweite", id}}));
    // With the manifest gone the key cannot be read again, and an id made from the path would be a
    // different one, so the listed id has to be the stored one.
    fs::remove_all(second);
    EXPECT_EQ(list(*start()), (std::vector<Listed>{{"Zweite", id}}));
}

// With the tab context: the rules of declarativeNetRequest. A static rule WebKit cannot apply
// is named in the view's line, and the dynamic rules' file goes with the extension.
TEST_F(ProfileTest, AnExtensionsRequestRulesAreNamedAndRemovedWithIt) {
    const auto folder = dir.path() / "extensions" / "rules";
    // Rule 1 can be applied; rule 2 uses excludedRequestDomains and is the one counted in the
    // message below.
    make_extension(folder,
                   {{"manifest.json",
                     manifest("Regeln", R"(, "permissions": ["declarativeNetRequest"],
                         "declarative_net_request": {"rule_resources": [
                           {"id": "a", "enabled": true, "path": "a.json"}]})")},
                    {"a.json", R"([{"id": 1, "condition": {"urlFilter": "||ads.test"},
                                    "action": {"type": "block"}},
                                   {"id": 2, "condition": {"excludedRequestDomains": ["x.test"]},
                                    "action": {"type": "block"}}])"}});
    const auto id = extension_id_for_path(fs::canonical(folder).string());
    const auto rules = extensions::dnr::rules_path(web(), id);
    // Stands for rules saved earlier: the file is there before the extension is added and has to
    // survive that, then go with the removal.
    write(rules, R"({"dynamic": [], "enabled": ["a"]})");
    WebKitWebContext* context = webkit_web_context_new();
    {
        // Made here and not by start(), which passes no context. The block ends the profile before
        // the context is released.
        ExtensionProfile profile(web().string(), manager, context);
        auto added = add(profile, folder);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added->unsupported(),
                  "1 Regel von declarativeNetRequest wird nicht unterstützt");
        EXPECT_TRUE(fs::exists(rules));
        // The web processes hear of the extension's rules, and of their end.
        EXPECT_NE(std::string(NetRequestRules::web_process_text(context)).find(id),
                  std::string::npos);
        EXPECT_TRUE(remove(*added));
        EXPECT_FALSE(fs::exists(rules));
        EXPECT_EQ(std::string(NetRequestRules::web_process_text(context)), "[]");
    }
    g_object_unref(context);
}

}  // namespace
}  // namespace veska::webkitgtk
