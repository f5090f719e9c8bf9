// Domain to ASCII through ICU's UTS #46 processing, set up the way browsers use it.

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "url/url_host.hpp"

namespace veska::url::detail {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Non-transitional, CheckBidi and CheckJoiners on, STD3 rules off. Opened once; ICU allows
// concurrent use of one instance.
const UIDNA* idna() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return instance.get();
}

// Errors that do not count: CheckHyphens and VerifyDnsLength are off for URL hosts.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// UTS #46 ToASCII through ICU; false with out empty on failure.
bool icu_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* processor = idna();
    if (processor == nullptr) {
        return false;
    }
    // Punycode output is rarely longer than a few times the UTF-8 input.
    out.resize(domain.size() * 2 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length = uidna_nameToASCII_UTF8(
            processor, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || length <= 0) {
            out.clear();
            return false;
        }
        out.resize(static_cast<std::size_t>(length));
        return true;
    }
    out.clear();
    return false;
}

// The last few ICU conversions of this thread. ICU costs several times the rest of a parse, and
// a page sends its requests to the same few hosts again and again. The function is pure, so a
// remembered answer is the answer.
struct Remembered {
    std::size_t hash = 0;  // of domain, to pass over the others quickly
    std::string domain;
    std::string ascii;  // empty when the conversion failed
};

struct Conversions {
    static constexpr std::size_t kSize = 16;
    std::array<Remembered, kSize> entries;
    std::size_t used = 0;
    std::size_t next = 0;  // the entry to replace next
};

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
    out.clear();
    // For ASCII input the lower-cased text is the answer whatever ToASCII would say about its
    // "xn--" labels; browsers accept such hosts and the web relies on it.
    if (is_ascii(domain)) {
        out.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            const char c = domain[i];
            out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        return !out.empty();
    }
    thread_local Conversions conversions;
    const std::size_t hash = std::hash<std::string_view>{}(domain);
    for (std::size_t i = 0; i < conversions.used; ++i) {
        if (conversions.entries[i].hash == hash && conversions.entries[i].domain == domain) {
            out = conversions.entries[i].ascii;
            return !out.empty();
        }
    }
    const bool converted = icu_to_ascii(domain, out);
    Remembered& entry = conversions.entries[conversions.next];
    entry.hash = hash;
    entry.domain = domain;
    entry.ascii = out;
    conversions.next = (conversions.next + 1) % Conversions::kSize;
    conversions.used =
        std::max(conversions.used, conversions.next == 0 ? Conversions::kSize : conversions.next);
    return converted;
}

}  // namespace veska::url::detail
