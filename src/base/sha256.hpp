#pragma once
// SHA-256 (FIPS 180-4) of a byte string. The ids Veska derives from paths (an unpacked
// extension's id, the one-program-per-data-folder id) must be the same on every platform, so the
// digest is computed here rather than by each system's own library.

#include <array>
#include <cstdint>
#include <string_view>

namespace veska::base {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace veska::base
