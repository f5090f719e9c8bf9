/*
 * Converts between paths and UTF-8 text through char8_t strings, which std::filesystem takes as
 * UTF-8 whatever the narrow encoding.
 */
#include "files/utf8_path.hpp"

namespace veska::files {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace veska::files
