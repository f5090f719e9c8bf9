#include "host/stored_files.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "files/atomic_write.hpp"
#include "files/read_file.hpp"
#include "url/url.hpp"

namespace veska::host {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
using files::Read;

// Stored texts are a few hundred kilobytes; anything larger is not the page's.
constexpr std::uintmax_t kMaxStoredBytes = 16u << 20;

// Only a regular file within the bound is read: a FIFO under the name would block the chrome at
// start, a link to a device would be read without end.
Read kind_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return Read::Missing;
    if (error || status.type() != std::filesystem::file_type::regular)
        return Read::Failed;
    const auto size = std::filesystem::file_size(path, error);
    return error || size > kMaxStoredBytes ? Read::Failed : Read::Done;
}

// The file's text without a leading byte-order mark; bytes that are not UTF-8 count as failed.
Read read_utf8(const std::filesystem::path& path, std::string& text) {
    if (const auto kind = kind_of(path); kind != Read::Done)
        return kind;
    const auto read = files::read_file(path, text);
    if (read != Read::Done)
        return read;
    if (!url::is_valid_utf8(text))
        return Read::Failed;
    if (text.starts_with(kByteOrderMark))
        text.erase(0, kByteOrderMark.size());
    return Read::Done;
}

// The page parses the text with JSON.parse and takes only a value of the shape. The first byte
// is checked here because the JSON library would also step over a (second) byte-order mark that
// JSON.parse refuses.
bool takes(std::string_view text, Shape shape) {
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || text[first] != (shape == Shape::Object ? '{' : '['))
        return false;
    return nlohmann::json::accept(text.begin(), text.end());
}

}  // namespace

bool write_text(const std::filesystem::path& path, std::string_view text) {
    return files::write_atomically(path, text);
}

std::string read_text(const std::filesystem::path& path, std::string_view fallback) {
    std::string text;
    return read_utf8(path, text) == Read::Done ? text : std::string(fallback);
}

StoredText read_stored(const std::filesystem::path& path, Shape shape, std::string_view fallback) {
    std::string text;
    const auto read = read_utf8(path, text);
    if (read != Read::Done)
        return {std::string(fallback), read == Read::Failed};
    const bool unreadable = !text.empty() && !takes(text, shape);
    return {std::move(text), unreadable};
}

std::filesystem::path kept_path(const std::filesystem::path& path) {
    auto kept = path;
    kept += ".unreadable";
    return kept;
}

bool write_stored(const std::filesystem::path& path, std::string_view text, bool& unreadable) {
    if (unreadable) {
        std::error_code error;
        const auto type = std::filesystem::symlink_status(path, error).type();
        if (kind_of(path) == Read::Failed && type != std::filesystem::file_type::directory) {
            // What cannot be read as a text (a FIFO, a link to a device, a file beyond the
            // bound) is moved aside whole instead of being read.
            std::filesystem::rename(path, kept_path(path), error);
            if (error)
                return false;
            unreadable = false;
            return write_text(path, text);
        }
        std::string old;
        const auto read = files::read_file(path, old);
        if (read == Read::Failed || (read == Read::Done && !write_text(kept_path(path), old)))
            return false;
        unreadable = false;
    }
    return write_text(path, text);
}

void remove_stale_temporaries(const std::vector<std::filesystem::path>& files) {
    auto names = files;
    for (const auto& file : files)
        names.push_back(kept_path(file));
    files::remove_stale_temporaries(names);
}

bool marker_present(const std::filesystem::path& path) {
    // The name itself counts, whatever it is: a file, a folder, even a dangling link.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void set_marker(const std::filesystem::path& path, bool off) {
    if (off) {
        write_text(path, "off");
    } else {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
}

}  // namespace veska::host
