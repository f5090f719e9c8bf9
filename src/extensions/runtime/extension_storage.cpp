/*
 * Keeps three JSON objects in memory and mirrors two of them, local and sync, in a file. The
 * constructor loads the file, and apply serves every operation. Reading operations answer straight
 * from the area; changing ones work on a copy, note each difference, and put the copy in place
 * only after the limit is kept and, for a persisted area, the file is written. A failure on the
 * way thus leaves memory and the reported state as they were.
 */
#include "extensions/runtime/extension_storage.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "files/atomic_write.hpp"
#include "files/read_file.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// All of an extension's persisted storage, and its session storage, each at most this (as
// JSON); a bigger file is not read.
constexpr std::size_t kStorageFileLimit = 64 * 1024 * 1024;

// Replaces invalid UTF-8 instead of throwing, so that sizes can be taken and answers given for any
// stored string.
std::string text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The keys an argument of get, remove or getBytesInUse names; all: null or undefined.
bool named_keys(const json& argument, std::vector<std::string>& keys, bool& all) {
    all = false;
    if (argument.is_null()) {
        all = true;
        return true;
    }
    if (argument.is_string()) {
        keys.push_back(argument.get<std::string>());
        return true;
    }
    if (argument.is_array()) {
        for (const auto& key : argument) {
            if (!key.is_string())
                return false;
            keys.push_back(key.get<std::string>());
        }
        return true;
    }
    if (argument.is_object()) {
        for (const auto& [key, fallback] : argument.items())
            keys.push_back(key);
        return true;
    }
    return false;
}

}  // namespace

// Defined here so that the header does not need the JSON library. The destructor is defaulted in
// this file for the same reason: unique_ptr must see the complete type to delete it.
struct ExtensionStorage::Areas {
    json local = json::object();
    json sync = json::object();
    json session = json::object();
};

std::filesystem::path storage_path(const std::filesystem::path& web_data_folder,
                                   std::string_view id) {
    return web_data_folder / "extension-storage" / (std::string(id) + ".json");
}

ExtensionStorage::ExtensionStorage(std::filesystem::path file)
    : file_(std::move(file)), areas_(std::make_unique<Areas>()) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_, error);
    std::string contents;
    // The size is tested before the file is read, so an oversized one is never loaded. Every early
    // return leaves the areas as the empty objects they start as.
    if (error || size > kStorageFileLimit || files::read_file(file_, contents) != files::Read::Done)
        return;
    const auto stored = json::parse(contents, nullptr, false);
    if (!stored.is_object())
        return;
    // Each area is taken on its own: if one is missing or not an object, the other is still
    // loaded.
    for (auto [name, area] : {std::pair{"local", &areas_->local}, {"sync", &areas_->sync}}) {
        const auto found = stored.find(name);
        if (found != stored.end() && found->is_object())
            *area = *found;
    }
}

ExtensionStorage::~ExtensionStorage() = default;

// The areas are emptied along with the file; otherwise the next change would write the old
// contents back.
void ExtensionStorage::erase() {
    std::error_code error;
    std::filesystem::remove(file_, error);
    areas_->local = json::object();
    areas_->sync = json::object();
    areas_->session = json::object();
}

StorageResult ExtensionStorage::apply(std::string_view area_name, std::string_view operation,
                                      std::string_view argument_text) {
    // The pointer also tells the areas apart further down, where its address decides what is
    // written.
    json* area = area_name == "local"     ? &areas_->local
                 : area_name == "sync"    ? &areas_->sync
                 : area_name == "session" ? &areas_->session
                                          : nullptr;
    if (!area)
        return {"Unknown storage area.", "null", {}};
    // An empty argument becomes null, which get and getBytesInUse take as a request for the whole
    // area.
    auto argument = argument_text.empty() ? json() : json::parse(argument_text, nullptr, false);
    if (argument.is_discarded())
        return {"Invalid argument.", "null", {}};

    std::vector<std::string> keys;
    bool all = false;
    if (operation == "get" || operation == "getBytesInUse") {
        if (!named_keys(argument, keys, all))
            return {"Invalid keys.", "null", {}};
        json out = json::object();
        if (all) {
            out = *area;
        } else {
            // With 5 stored under "a", asking for {"a": 1, "b": 2} gives {"a": 5, "b": 2}. A plain
            // key that is not stored is left out of the answer.
            for (const auto& key : keys) {
                const auto found = area->find(key);
                if (found != area->end())
                    out[key] = *found;
                else if (argument.is_object())
                    out[key] = argument[key];  // the caller's default
            }
        }
        if (operation == "get")
            return {{}, text(out), {}};
        // Chromium's measure: each key's length and its value's JSON length.
        std::size_t bytes = 0;
        // Defaults that were filled in above are not stored and do not count. The key "a" with the
        // value "xy" counts 1 + 4 = 5 bytes, as the quotes belong to the JSON.
        for (const auto& [key, value] : out.items()) {
            if (all || area->contains(key))
                bytes += key.size() + text(value).size();
        }
        return {{}, std::to_string(bytes), {}};
    }

    json next = *area;
    json changes = json::object();
    if (operation == "set") {
        if (!argument.is_object())
            return {"Invalid items: an object is needed.", "null", {}};
        for (const auto& [key, value] : argument.items()) {
            const auto found = next.find(key);
            // Setting an equal value is no change: it is not reported, and if nothing else differs
            // the file is not written.
            if (found != next.end() && *found == value)
                continue;
            // The change is recorded before the assignment below overwrites the old value.
            json change = {{"newValue", value}};
            if (found != next.end())
                change["oldValue"] = *found;
            changes[key] = std::move(change);
            next[key] = value;
        }
    } else if (operation == "remove" || operation == "clear") {
        // Null and objects pass named_keys but are refused here: remove has no "all" (that is
        // clear) and no use for defaults.
        if (operation == "remove" &&
            (!named_keys(argument, keys, all) || argument.is_object() || argument.is_null()))
            return {"Invalid keys.", "null", {}};
        if (operation == "clear") {
            // The keys are gathered first because erasing while iterating would invalidate the
            // iterator.
            for (const auto& [key, value] : next.items())
                keys.push_back(key);
        }
        for (const auto& key : keys) {
            // A key listed twice is found only the first time, so it is reported once.
            const auto found = next.find(key);
            if (found == next.end())
                continue;
            changes[key] = {{"oldValue", *found}};
            next.erase(found);
        }
    } else {
        return {"Unknown storage operation.", "null", {}};
    }
    if (changes.empty())
        return {{}, "null", {}};
    // Beyond the limit the file would no longer be read: the change is refused instead.
    if (area == &areas_->session) {
        if (text(next).size() > kStorageFileLimit)
            return {"Storage quota exceeded.", "null", {}};
    } else {
        // The file holds both areas, so a change to one rewrites the other with it, and the limit
        // applies to the two together: 40 MiB in local and 30 MiB in sync would be refused.
        const json stored = {{"local", area == &areas_->local ? next : areas_->local},
                             {"sync", area == &areas_->sync ? next : areas_->sync}};
        const auto bytes = text(stored);
        if (bytes.size() > kStorageFileLimit)
            return {"Storage quota exceeded.", "null", {}};
        // Writing comes before the copy replaces the area, so that an error return leaves memory
        // agreeing with the old file. Mode 0600 lets only the file's owner read or write it.
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        if (error || !files::write_atomically(file_, bytes, 0600))
            return {"The storage could not be written.", "null", {}};
    }
    *area = std::move(next);
    return {{}, "null", text(changes)};
}

}  // namespace veska::extensions
