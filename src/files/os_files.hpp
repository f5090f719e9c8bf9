#pragma once
// The operating system's part of the files layer, one implementation per system:
// os_files_posix.cpp and os_files_win32.cpp, which also implement read_file.hpp. Everything else
// in src/files is portable and calls these. Outside the backends, only such *_win32.cpp files
// include <windows.h> (tests/unit/layers_test.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace veska::files::os {

// Where a write of a name lands and what it keeps of the file there.
struct Target {
    std::filesystem::path path;    // links resolved
    std::optional<unsigned> mode;  // POSIX: the existing regular file's permission bits
    bool read_only = false;        // Windows: marked read-only, so not to be replaced
};
Target target_of(const std::filesystem::path& path);

enum class Created { Done, NameTaken, Failed };
// Creates path as a new file (never opening an existing one) that is to replace the target,
// writes the bytes, flushes them to the disk and closes it. On failure nothing is left under
// the name.
Created create_flushed(const std::filesystem::path& path, std::string_view bytes,
                       const Target& replacing, unsigned new_file_mode);

// Renames from over to, replacing the file there.
bool replace(const std::filesystem::path& from, const std::filesystem::path& to);

void remove_file(const std::filesystem::path& path);

std::uint64_t process_id();
// Whether a process of that id runs (or may: one we may not look at counts as running).
bool process_runs(std::uint64_t id);

}  // namespace veska::files::os
