#pragma once
// Base64 (RFC 4648, the standard alphabet with padding): how binary data, such as an image,
// travels inside a text.

#include <string>
#include <string_view>

namespace veska::base {

std::string base64(std::string_view bytes);

}  // namespace veska::base
