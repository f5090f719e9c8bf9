#pragma once
// The page's stored texts and the ad blocker's marker in the data folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veska::host {

// Replaces the file's whole content. The new bytes go to a temporary file beside it that is then
// renamed over it, so an interrupted write leaves the old content, never a partial one. Returns
// false on failure; callers ignore it.
bool write_text(const std::filesystem::path& path, std::string_view text);

// The file's bytes without a leading byte-order mark (what many editors put before UTF-8), or
// fallback when it cannot be read or is not valid UTF-8.
std::string read_text(const std::filesystem::path& path, std::string_view fallback);

// What the page takes from a stored text: the settings are one JSON object, the history and the
// bookmarks one JSON list each. Any other text the page ignores and keeps its defaults.
enum class Shape { Object, List };

// A stored text as the page gets it at `ready`.
struct StoredText {
    std::string text;  // read_text's answer
    // The file holds something the page cannot take: it cannot be read, its bytes are not UTF-8,
    // or its text is not JSON of the shape. The page's next save would then replace what the
    // user had, so write_stored first keeps it aside. A missing or empty file has nothing to keep.
    bool unreadable = false;
};

StoredText read_stored(const std::filesystem::path& path, Shape shape, std::string_view fallback);

// Where an unreadable stored file is kept: beside it, "history.json.unreadable".
std::filesystem::path kept_path(const std::filesystem::path& path);

// write_text for a stored text. While unreadable is set, the file's current bytes are first
// copied to kept_path (replacing an older copy) and unreadable is cleared. When they cannot be
// kept, the file is left as it is and false is returned; the next write tries again.
bool write_stored(const std::filesystem::path& path, std::string_view text, bool& unreadable);

// Removes what writes killed in earlier runs left beside these files: the temporaries
// ".<name>.tmp-<pid>-<n>" of each file and of its kept copy whose process no longer runs. Meant
// for start-up, before this process writes any of them; other names are never touched.
void remove_stale_temporaries(const std::vector<std::filesystem::path>& files);

// A file or folder of that name counts as present.
bool marker_present(const std::filesystem::path& path);

// Off writes "off" into the marker; on removes it. Failures are ignored.
void set_marker(const std::filesystem::path& path, bool off);

}  // namespace veska::host
