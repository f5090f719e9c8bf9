#pragma once
// The one way Veska writes a file it keeps (the page's stored texts, the ad blocker's marker,
// the extension registry).
//
// The rule: the new bytes go to a temporary file beside the target and are flushed to the disk
// (fsync, FlushFileBuffers) before that file is renamed over the target. A killed process or a
// power cut therefore leaves the old content or the new one under the name, never a mix and
// never an empty file (without the flush a file system may commit the rename before the data).
// The folder itself is not flushed: after a power cut the rename may be lost, which leaves the
// old content, as promised.
//
// Links and permissions:
//  - POSIX: a symbolic link is written through and keeps pointing at its target, as an in-place
//    rewrite would; an existing file keeps its permission bits.
//  - Windows: a symbolic link or junction (a reparse point) is written through the same way: the
//    name is resolved to its final path before the write. A name that resolves to nothing (no
//    file yet, a dangling link) is written as it is. A file marked read-only is left as it is
//    and the write fails, as Windows means by the mark; the new file takes the folder's
//    inherited access rights (an existing file's own access list is not copied).

#include <filesystem>
#include <string_view>
#include <vector>

namespace veska::files {

// Replaces the file's whole content; a new file gets new_file_mode (POSIX permission bits; on
// Windows it has none). False on failure, with the old content still in place.
bool write_atomically(const std::filesystem::path& path, std::string_view text,
                      unsigned new_file_mode = 0644);

// Removes what writes killed in earlier runs left beside these files: the temporaries
// ".<name>.tmp-<pid>-<n>" of each file whose process no longer runs. Meant for start-up, before
// this process writes any of them; other names, folders and links are never touched.
void remove_stale_temporaries(const std::vector<std::filesystem::path>& files);

}  // namespace veska::files
