#pragma once
// The id of an unpacked extension: stable for its folder, 32 letters a–p, derived the way
// Chromium derives it so that the same folder keeps its id from run to run.

#include <string>
#include <string_view>

namespace veska::extensions {

// The first 16 bytes of the SHA-256 of the absolute folder path's bytes, each nibble written as
// a letter from 'a' (0) to 'p' (15).
std::string extension_id_for_path(std::string_view absolute_path);

}  // namespace veska::extensions
