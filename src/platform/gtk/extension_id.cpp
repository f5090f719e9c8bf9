/*
 * Hashes a path with SHA-256 and spells the first half of the digest in letters, high nibble
 * first: the byte 0x3f becomes "dp". The bytes are hashed as given, so a trailing slash already
 * makes another id.
 */
#include "platform/gtk/extension_id.hpp"

#include <glib.h>

#include <array>

namespace veska::gtk {

std::string extension_id_for_path(std::string_view absolute_path) {
    std::array<guint8, 32> digest{};
    gsize length = digest.size();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(absolute_path.data()),
                      static_cast<gssize>(absolute_path.size()));
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);

    std::string id;
    id.reserve(32);
    for (std::size_t i = 0; i < 16; ++i) {
        id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
        id.push_back(static_cast<char>('a' + (digest[i] & 0x0f)));
    }
    return id;
}

}  // namespace veska::gtk
