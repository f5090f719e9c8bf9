#pragma once
// The one way Veska writes a file it keeps (the page's stored texts, the ad blocker's marker,
// the extension registry): the new bytes go to a temporary file beside the target, which is
// then renamed over it, so an interrupted write leaves the old content or the new one under the
// name, never a mix. A link is written through and keeps pointing at its target; an existing
// file keeps its permissions.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veska::files {

// Replaces the file's whole content; new files get new_file_mode. False on failure.
bool write_atomically(const std::filesystem::path& path, std::string_view text,
                      unsigned new_file_mode = 0644);

enum class Read { Done, Missing, Failed };

// Appends the file's bytes to `bytes`. A folder of that name fails.
Read read_file(const std::filesystem::path& path, std::string& bytes);

// Removes what writes killed in earlier runs left beside these files: the temporaries
// ".<name>.tmp-<pid>-<n>" of each file whose process no longer runs. Meant for start-up, before
// this process writes any of them; other names are never touched.
void remove_stale_temporaries(const std::vector<std::filesystem::path>& files);

}  // namespace veska::files
