/*
 * Replaces a file by writing a hidden temporary in the folder of the resolved target and renaming
 * it over that target. The temporary's name carries the process id, and the clean-up parses the
 * same name to decide whether its writer is gone. Building and parsing must therefore change
 * together. The clean-up has to run before this process's first write, since it also removes
 * temporaries bearing its own id.
 */
#include "files/atomic_write.hpp"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <system_error>

#include "files/os_files.hpp"
#include "files/utf8_path.hpp"

namespace veska::files {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    // Atomic, so concurrent writes of one file get different names; it restarts at 0 with each
    // run, so a reused process id can meet an old name.
    static std::atomic<unsigned> serial{0};
    std::string name(1, '.');
    name += utf8_of(path.filename());
    name += kTemporaryMark;
    name += std::to_string(os::process_id());
    name += '-';
    name += std::to_string(serial++);
    return path.parent_path() / path_from_utf8(name);
}

// "<pid>" of ".<name>.tmp-<pid>-<n>" when name is one of names, else 0.
std::uint64_t temporary_owner(std::string_view entry,
                              const std::set<std::string, std::less<>>& names) {
    // The last mark counts, as the file's own name may contain one: ".a.tmp-b.tmp-812-0" belongs
    // to "a.tmp-b".
    const auto mark = entry.rfind(kTemporaryMark);
    if (entry.empty() || entry.front() != '.' || mark == std::string_view::npos || mark < 2 ||
        !names.contains(entry.substr(1, mark - 1)))
        return 0;
    const auto numbers = entry.substr(mark + kTemporaryMark.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos || dash + 1 == numbers.size() ||
        numbers.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return 0;
    std::uint64_t pid = 0;
    const auto end = numbers.data() + dash;
    const auto [at, error] = std::from_chars(numbers.data(), end, pid);
    // The digits must reach the dash: "812-0" gives 812, while "81x-0", "-0" or an overflowing
    // number gives 0, which the caller skips.
    return error == std::errc() && at == end ? pid : 0;
}

}  // namespace

bool write_atomically(const std::filesystem::path& path, std::string_view text,
                      unsigned new_file_mode) {
    const auto target = os::target_of(path);
    if (target.read_only)
        return false;
    std::filesystem::path temporary;
    auto created = os::Created::NameTaken;
    // A temporary left behind by a killed run may hold the name; take the next one.
    for (int attempt = 0; created == os::Created::NameTaken && attempt < 100; ++attempt) {
        // Beside the resolved target, not the link, so that the rename stays within one folder.
        temporary = temporary_beside(target.path);
        created = os::create_flushed(temporary, text, target, new_file_mode);
    }
    // Also reached when all 100 names were taken.
    if (created != os::Created::Done)
        return false;
    if (!os::replace(temporary, target.path)) {
        os::remove_file(temporary);
        return false;
    }
    return true;
}

void remove_stale_temporaries(const std::vector<std::filesystem::path>& files) {
    std::set<std::filesystem::path> folders;
    std::set<std::string, std::less<>> names;
    for (const auto& file : files) {
        folders.insert(file.parent_path());
        names.insert(utf8_of(file.filename()));
    }
    const auto self = os::process_id();
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened yields an empty range and is passed over.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const auto owner = temporary_owner(utf8_of(entry.path().filename()), names);
            if (owner == 0 || !entry.is_regular_file(error) || entry.is_symlink(error))
                continue;
            // A writer that still runs (another copy of the program on this folder, should one
            // ever run) keeps its temporary; this process has written nothing yet.
            if (owner != self && os::process_runs(owner))
                continue;
            os::remove_file(entry.path());
        }
    }
}

}  // namespace veska::files
