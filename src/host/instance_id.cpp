/*
 * Resolves a folder's path, hashes it with SHA-256 and appends the first 16 digest bytes to a
 * fixed prefix as 32 hexadecimal digits.
 */
#include "host/instance_id.hpp"

#include <system_error>

#include "base/sha256.hpp"

namespace veska::host {

std::string application_id(const std::filesystem::path& data_folder) {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(data_folder, error);
    // This fallback tidies the path only as text, so links stay unresolved.
    if (error)
        real = std::filesystem::absolute(data_folder, error).lexically_normal();
    const auto bytes = real.u8string();
    const auto digest =
        base::sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    constexpr char kHex[] = "0123456789abcdef";
    std::string id = "app.veska.Veska.f";
    for (std::size_t i = 0; i < 16; ++i) {
        id += kHex[digest[i] >> 4];
        id += kHex[digest[i] & 0x0f];
    }
    return id;
}

}  // namespace veska::host
