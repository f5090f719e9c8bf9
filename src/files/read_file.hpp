#pragma once
// How Veska reads the files it keeps and the files of unpacked extensions. A reader never keeps
// a write from replacing the file (on Windows it opens with FILE_SHARE_DELETE).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace veska::files {

enum class Read { Done, Missing, Failed };

// Appends the file's bytes to `bytes`. A folder of that name fails.
Read read_file(const std::filesystem::path& path, std::string& bytes);

// The bytes of a regular file of at most limit bytes; nullopt for anything else: a missing
// file, a link (the caller has resolved links already, so one found here was put there since),
// a folder, a pipe or device, or a file that is or grows larger than limit.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// The same for the file at `relative` (normal: no "." or "..") below the folder `root`, which has
// no links itself. On POSIX every component is opened from the folder above it without following
// a link, so that a folder swapped for a link between a check and the read cannot lead outside
// root; on Windows the path is resolved and checked to lie below root, then read refusing a link.
std::optional<std::string> read_regular_file_beneath(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative,
                                                     std::size_t limit);

}  // namespace veska::files
