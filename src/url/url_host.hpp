#pragma once
// Host parsing of the URL parser: domains (through UTS #46), IPv4 and IPv6 addresses and the
// opaque hosts of non-special schemes. Each function writes the serialised host into out.

#include <string>
#include <string_view>

namespace veska::url::detail {

// Parses the host text of an authority. special is true for the special schemes (their hosts
// are domains or addresses); other schemes get an opaque host. False when it is no valid host.
bool parse_host(std::string_view input, bool special, std::string& out);

// The domain to ASCII step (not strict): ASCII input is lower-cased, anything else goes through
// UTS #46 ToASCII. Writes the result to out; false on failure or an empty result.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace veska::url::detail
