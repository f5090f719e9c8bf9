// The URL parser against the URL Standard's public conformance data, plus the cases the request
// filter depends on.

#include "url/url.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "unit/url/wpt_data.hpp"

namespace {

using veska::url::parse;
using veska::url::Url;
using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Conformance data (web-platform-tests url/resources), read from outside the repository.

using veska::wpt::data_folder;
using veska::wpt::load;

// Declares var in the test's own scope, so the macro cannot be wrapped in a block. GTEST_SKIP
// returns from the enclosing function, which must therefore return void. load gives nullopt both
// for a file it cannot open and for one that is not JSON, so both end in the skip.
#define LOAD_OR_SKIP(var, name)                                                          \
    const std::optional<Json> var = load(name);                                          \
    if (!var) {                                                                          \
        GTEST_SKIP() << "Skipped: URL conformance data " << name << " not found in "     \
                     << data_folder().string() << " (set VESKA_WPT_URL to its folder)."; \
    }

// Cases that cannot pass with the ICU of Debian 12 (ICU 72, Unicode 15.0): the data follows the
// IDNA mapping table of Unicode 16/17, which changed the status of these code points. A case
// counts as a known failure when its input holds one of them and its result differs.
struct NewerUnicode {
    // Both ends are included; a single code point has first equal to last.
    char32_t first;
    char32_t last;
    const char* reason;
};

// The reason text is also the key under which Tally counts, so rows with the same text share one
// count, such as the two for Hangul fillers.
constexpr NewerUnicode kNewerUnicode[] = {
    {0x10A0, 0x10C5,
     "Georgian capital letters: newer tables map them to lower case, ICU 72 disallows"},
    {0x04C0, 0x04C0, "U+04C0: newer tables map it to U+04CF, ICU 72 disallows"},
    {0x2132, 0x2132, "U+2132: newer tables map it to U+214E, ICU 72 disallows"},
    {0x2183, 0x2183, "U+2183: newer tables map it to U+2184, ICU 72 disallows"},
    {0x1E9E, 0x1E9E, "U+1E9E: newer tables map it to U+00DF, ICU 72 to \"ss\""},
    {0x2F868, 0x2F868, "CJK compatibility ideographs: newer tables map them, ICU 72 disallows"},
    {0x2F874, 0x2F874, "CJK compatibility ideographs: newer tables map them, ICU 72 disallows"},
    {0x2F91F, 0x2F91F, "CJK compatibility ideographs: newer tables map them, ICU 72 disallows"},
    {0x2F95F, 0x2F95F, "CJK compatibility ideographs: newer tables map them, ICU 72 disallows"},
    {0x2F9BF, 0x2F9BF, "CJK compatibility ideographs: newer tables map them, ICU 72 disallows"},
    {0x115F, 0x1160, "Hangul fillers: newer tables ignore them, ICU 72 disallows"},
    {0xFFA0, 0xFFA0, "Hangul fillers: newer tables ignore them, ICU 72 disallows"},
    {0x17B4, 0x17B4, "U+17B4: newer tables ignore it, ICU 72 disallows"},
    {0x180E, 0x180E, "U+180E: newer tables ignore it, ICU 72 disallows"},
    {0x206B, 0x206B, "U+206B: newer tables ignore it, ICU 72 disallows"},
    {0x1D175, 0x1D175, "musical format characters: newer tables ignore them, ICU 72 disallows"},
    {0x323B0, 0x3347F, "CJK Unified Ideographs Extension J (Unicode 17), unknown to ICU 72"},
};

// Decodes without validating, which is enough here: the strings come out of the JSON reader, which
// accepts only well-formed UTF-8. A sequence cut off by the end of the input gives a value from
// the bytes that are there.
std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
        // 4. The bytes E1 82 A0 start with 0x1, become 0x42 and then 0x10A0, the first entry of
        // kNewerUnicode.
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// Looks at the input as written, so a code point spelled as a percent escape or inside an xn--
// label is not found and its failure counts as unexpected. nullptr means that no listed code point
// occurs.
const char* newer_unicode_reason(std::string_view input) {
    for (char32_t cp : code_points(input)) {
        for (const auto& change : kNewerUnicode) {
            if (cp >= change.first && cp <= change.last) {
                return change.reason;
            }
        }
    }
    return nullptr;
}

// Sorts the cases of one data file into passed, known and unexpected. Call record once for each
// case and report once at the end, because record only collects and the test fails in report.
struct Tally {
    explicit Tally(std::string data_name) : name(std::move(data_name)) {}

    std::string name;
    int passed = 0;
    std::map<std::string, int> known;  // reason -> cases
    std::vector<std::string> mismatches;

    void record(const std::string& input, const std::string& problem) {
        // Success is tested first: an input with a listed code point that gives the expected
        // result counts as passed, so the table excuses only cases that really differ.
        if (problem.empty()) {
            ++passed;
        } else if (const char* reason = newer_unicode_reason(input)) {
            ++known[reason];
        } else {
            mismatches.push_back(Json(input).dump() + ": " + problem);
        }
    }

    void report() const {
        int known_total = 0;
        for (const auto& [reason, count] : known) {
            known_total += count;
        }
        // Printed on success too, so known failures stay visible although they do not fail the
        // test.
        std::printf("[ data     ] %s: %d passed, %d known failures, %zu unexpected failures\n",
                    name.c_str(), passed, known_total, mismatches.size());
        for (const auto& [reason, count] : known) {
            std::printf("[ known    ]   %d x %s\n", count, reason.c_str());
        }
        std::string text;
        // Only the list stops at 200 entries; the count in the message is the full number.
        for (std::size_t i = 0; i < mismatches.size() && i < 200; ++i) {
            text += "\n  " + mismatches[i];
        }
        EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches:" << text;
    }
};

// Gives an empty string on a match and otherwise a fragment ending in a semicolon, so callers can
// append the results of many fields and still read empty as passed. Port "80" against "" gives:
// port is "80", expected "". The expected value must be a JSON string, since get throws for other
// types.
std::string compare(const char* field, std::string_view actual, const Json& expected) {
    if (actual == expected.get<std::string>()) {
        return {};
    }
    return std::string(field) + " is " + Json(std::string(actual)).dump() + ", expected " +
           expected.dump() + "; ";
}

TEST(UrlConformance, UrlTestDataParsesAsExpected) {
    LOAD_OR_SKIP(data, "urltestdata.json");
    Tally tally("urltestdata.json");
    for (const Json& item : *data) {
        if (!item.is_object()) {
            continue;  // comments
        }
        const std::string input = item["input"].get<std::string>();
        std::optional<Url> url;
        if (item["base"].is_null()) {
            url = parse(input);
        } else {
            url = parse(input, item["base"].get<std::string>());
        }
        std::string problem;
        // A row without this key expects success, and only then are its href and the other fields
        // read.
        if (item.value("failure", false)) {
            if (url) {
                problem = "parsed as " + std::string(url->href()) + ", expected failure";
            }
        } else if (!url) {
            problem = "failed, expected " + item["href"].dump();
        } else {
            problem += compare("href", url->href(), item["href"]);
            problem += compare("protocol", url->protocol(), item["protocol"]);
            problem += compare("username", url->username(), item["username"]);
            problem += compare("password", url->password(), item["password"]);
            problem += compare("host", url->host(), item["host"]);
            problem += compare("hostname", url->hostname(), item["hostname"]);
            problem += compare("port", url->port(), item["port"]);
            problem += compare("pathname", url->pathname(), item["pathname"]);
            problem += compare("search", url->search(), item["search"]);
            problem += compare("hash", url->hash(), item["hash"]);
            // The serialisation must read back as itself.
            const auto again = parse(url->href());
            problem += compare("reparsed href", again ? again->href() : "(failure)", item["href"]);
        }
        if (!item["base"].is_null()) {
            // The base is added only to an existing problem; on its own it would make a passing
            // case look failed to record.
            problem += problem.empty() ? "" : "(base " + item["base"].dump() + ")";
        }
        tally.record(input, problem);
    }
    tally.report();
}

// Host cases: "https://" + input + "/x" gives the expected host, or fails for a null output.
void run_host_cases(const Json& data, Tally& tally) {
    for (const Json& item : data) {
        if (!item.is_object()) {
            continue;
        }
        const std::string input = item["input"].get<std::string>();
        if (input.empty()) {
            continue;  // an empty host cannot be written into an https URL
        }
        // The fixed scheme and path turn a bare host into a full URL. Since the pathname must come
        // back as "/x", a host that ends early and spills into the path is noticed.
        const std::optional<Url> url = parse("https://" + input + "/x");
        std::string problem;
        if (item["output"].is_null()) {
            if (url) {
                problem = "host " + std::string(url->host()) + ", expected failure";
            }
        } else if (!url) {
            problem = "failed, expected " + item["output"].dump();
        } else {
            const std::string output = item["output"].get<std::string>();
            problem += compare("host", url->host(), output);
            problem += compare("hostname", url->hostname(), output);
            problem += compare("pathname", url->pathname(), "/x");
            problem += compare("href", url->href(), "https://" + output + "/x");
        }
        tally.record(input, problem);
    }
    // Reports here, so the callers only create the Tally and must not report again.
    tally.report();
}

TEST(UrlConformance, ToAsciiHostsAsExpected) {
    LOAD_OR_SKIP(data, "toascii.json");
    Tally tally("toascii.json");
    run_host_cases(*data, tally);
}

TEST(UrlConformance, IdnaTestV2HostsAsExpected) {
    LOAD_OR_SKIP(data, "IdnaTestV2.json");
    Tally tally("IdnaTestV2.json");
    run_host_cases(*data, tally);
}

// Only the UTF-8 column applies: queries and fragments are always encoded as UTF-8 here.
TEST(UrlConformance, PercentEncodingOfQueryAndFragment) {
    LOAD_OR_SKIP(data, "percent-encoding.json");
    Tally tally("percent-encoding.json");
    for (const Json& item : *data) {
        // The type check has to come first, because only an object can be looked up by key.
        if (!item.is_object() || !item["output"].contains("utf-8")) {
            continue;
        }
        const std::string input = item["input"].get<std::string>();
        const std::string output = item["output"]["utf-8"].get<std::string>();
        const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        std::string problem;
        if (!url) {
            problem = "failed";
        } else {
            // search and hash include their leading "?" and "#", which the data's output lacks.
            problem += compare("search", url->search(), "?" + output);
            problem += compare("hash", url->hash(), "#" + output);
        }
        tally.record(input, problem);
    }
    tally.report();
}

// ---------------------------------------------------------------------------------------------
// What the request filter relies on: the serialised host and path of request URLs.

struct HostCase {
    const char* input;
    const char* hostname;
};

TEST(UrlHost, RequestHostsComeOutLowerCaseAscii) {
    const HostCase cases[] = {
        {"https://ADS.Example.COM/banner.js", "ads.example.com"},
        {"HTTPS://www.DoubleClick.NET:443/x", "www.doubleclick.net"},
        {"https://%41ds.example.com/", "ads.example.com"},
        {"https://b\xC3\xBC"
         "cher.de/",
         "xn--bcher-kva.de"},
        {"https://B\xC3\x9C"
         "CHER.de/",
         "xn--bcher-kva.de"},
        {"https://fa\xC3\x9F.de/", "xn--fa-hia.de"},          // non-transitional: sharp s is kept
        {"https://\xEF\xBD\x85\xEF\xBD\x98.com/", "ex.com"},  // full-width letters
        {"https://example.com./", "example.com."},
        {"https://xn--a.example/", "xn--a.example"},  // ASCII hosts are taken as they are
        {"http://0x7f.1/", "127.0.0.1"},
        {"http://0177.0.0.1/", "127.0.0.1"},
        {"http://2130706433/", "127.0.0.1"},
        {"http://127.1/", "127.0.0.1"},
        {"http://0x7F000001./", "127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
        {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},
        {"foo://Opaque.Host/x", "Opaque.Host"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->hostname(), c.hostname) << c.input;
        EXPECT_EQ(url->serialized_host(), std::optional<std::string_view>(c.hostname)) << c.input;
    }
}

TEST(UrlHost, InvalidHostsFailTheParse) {
    // "%25" decodes to a percent sign, which a domain may not contain. 256 does not fit the last
    // byte, 0x100000000 is 2^32 and so one above the largest IPv4 address, and five parts are one
    // too many. The last row has no scheme, and there is no base to supply one.
    const char* const cases[] = {
        "https://",
        "https://a b/",
        "https://exa%mple.com/",
        "https://exa%25mple.com/",
        "https://[::1/",
        "https://[1::2::3]/",
        "http://1.2.3.256/",
        "http://0x100000000/",
        "http://1.2.3.4.5/",
        "https://xn--a.\xC3\x9F/",  // a bad "xn--" label in a Unicode host
        "https://a\xE2\x80\x8C"
        "b/",                 // a joiner without its context
        "https://\xFF.com/",  // ill-formed UTF-8
        "not a url",
    };
    for (const char* input : cases) {
        EXPECT_FALSE(parse(input)) << input;
    }
}

TEST(UrlHost, UrlsWithoutHostGiveNoSerialisedHost) {
    const auto data = parse("data:text/plain,hello");
    ASSERT_TRUE(data);
    // A data URL has no host at all, while the file URL below has an empty one. hostname reads ""
    // here, so it takes serialized_host to tell the two apart.
    EXPECT_EQ(data->serialized_host(), std::nullopt);
    EXPECT_EQ(data->hostname(), "");
    const auto file = parse("file:///etc/hosts");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->serialized_host(), std::optional<std::string_view>(""));
}

struct PathCase {
    const char* input;
    const char* pathname;
};

TEST(UrlPath, PathsArePercentEncodedAndNormalised) {
    // Encoded dots count as dots: in "/a/%2e%2E/b/./c/%2e" the second segment removes a, and the
    // last one leaves the closing slash of "/b/c/". Tabs and newlines are dropped and outer spaces
    // trimmed. A backslash separates segments only in special schemes, so sc keeps it. For file,
    // "C|" becomes "C:" and ".." cannot climb above the drive.
    const PathCase cases[] = {
        {"https://www.youtube.com/api/stats/ads?ver=2#t", "/api/stats/ads"},
        {"https://h/a b", "/a%20b"},
        {"https://h/{x}^`|\"<>", "/%7Bx%7D%5E%60|%22%3C%3E"},
        {"https://h/%7Bx%7d", "/%7Bx%7d"},  // existing escapes stay as written
        {"https://h/\xC3\xBC", "/%C3%BC"},
        {"https://h/\xFF", "/%EF%BF%BD"},  // ill-formed UTF-8 reads as U+FFFD
        {"https://h/a/../pagead/", "/pagead/"},
        {"https://h/a/%2e%2E/b/./c/%2e", "/b/c/"},
        {"https://h\\pagead\\x", "/pagead/x"},
        {"https://h", "/"},
        {"https://h/a\t\n/b", "/a/b"},
        {"  https://h/x  ", "/x"},
        {"file:///C|/a/../..", "/C:/"},
        {"sc://h/a\\b", "/a\\b"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->pathname(), c.pathname) << c.input;
    }
}

TEST(UrlRelative, RelativeInputResolvesAgainstTheBase) {
    const auto base = parse("https://user:pw@h:8080/a/b/c?q#f");
    ASSERT_TRUE(base);
    // An empty input keeps path and query but drops the fragment. "//other/" takes only the scheme
    // from the base, leaving credentials and port behind. "http:x" names another scheme than the
    // https base, so it is not relative and x becomes the host.
    const struct {
        const char* input;
        const char* href;
    } cases[] = {
        {"../x?y#z", "https://user:pw@h:8080/a/x?y#z"}, {"", "https://user:pw@h:8080/a/b/c?q"},
        {"#g", "https://user:pw@h:8080/a/b/c?q#g"},     {"//other/", "https://other/"},
        {"/root", "https://user:pw@h:8080/root"},       {"http:x", "http://x/"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input, *base);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        // The overload that takes the base as text must agree with the one that takes a parsed
        // Url.
        EXPECT_EQ(parse(c.input, std::string_view(base->href()))->href(), c.href) << c.input;
    }
    EXPECT_FALSE(parse("x", std::string_view("not a base")));
}

}  // namespace
