#pragma once
// chrome.storage of one extension: the areas "local", "sync" (kept like local, on this machine
// only) and "session" (in memory, gone at the end of the program), each a map of JSON values.
// The persisted areas live in one JSON file per extension, replaced whole with every change.
// Operations take and give JSON texts, as they travel between the extension and Veska.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace veska::extensions {

// web_data_folder/extension-storage/<id>.json
std::filesystem::path storage_path(const std::filesystem::path& web_data_folder,
                                   std::string_view id);

struct StorageResult {
    std::string error;    // empty: done
    std::string value;    // JSON: what get gives, else null
    std::string changes;  // JSON object {key: {oldValue, newValue}}; empty when nothing changed
};

class ExtensionStorage {
  public:
    // Reads the file; a missing or unreadable file is empty storage.
    explicit ExtensionStorage(std::filesystem::path file);
    ~ExtensionStorage();
    ExtensionStorage(const ExtensionStorage&) = delete;
    ExtensionStorage& operator=(const ExtensionStorage&) = delete;

    // area: local, sync, session. operation and argument as the extension calls them:
    // get (null, a key, a list of keys, or an object of defaults), set (an object), remove (a
    // key or a list), clear (anything), getBytesInUse (as get's keys). A change of a persisted
    // area is written before the call returns; when it cannot be written, or the area would
    // pass 64 MiB as JSON, nothing changes.
    StorageResult apply(std::string_view area, std::string_view operation,
                        std::string_view argument);

    // Removes the file (the extension is removed).
    void erase();

  private:
    struct Areas;
    std::filesystem::path file_;
    std::unique_ptr<Areas> areas_;
};

}  // namespace veska::extensions
