#include "extensions/unpacked/extension_id.hpp"

#include "base/sha256.hpp"

namespace veska::extensions {

std::string extension_id_for_path(std::string_view absolute_path) {
    const auto digest = base::sha256(absolute_path);
    std::string id;
    id.reserve(32);
    for (std::size_t i = 0; i < 16; ++i) {
        id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
        id.push_back(static_cast<char>('a' + (digest[i] & 0x0f)));
    }
    return id;
}

}  // namespace veska::extensions
