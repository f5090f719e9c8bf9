#pragma once
// The id of an unpacked extension: 32 letters a–p, derived the way Chromium derives it, so that
// the same folder keeps its id from run to run and an extension with a "key" in its manifest has
// the id it has in Chromium (native-messaging hosts and web pages allow extensions by that id).

#include <optional>
#include <string>
#include <string_view>

namespace veska::extensions {

// The first 16 bytes of the SHA-256 of the absolute folder path's bytes, each nibble written as
// a letter from 'a' (0) to 'p' (15).
std::string extension_id_for_path(std::string_view absolute_path);

// The same of the public key's DER bytes that the manifest's "key" holds in base64, with or
// without PEM's "-----BEGIN PUBLIC KEY-----" lines. Nothing when the text is no such base64.
std::optional<std::string> extension_id_for_key(std::string_view key);

// Whether the text has the form of an id.
bool is_extension_id(std::string_view text);

}  // namespace veska::extensions
