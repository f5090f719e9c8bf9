// The request decision's fast path against the full URL parse: on the URL conformance data, the
// benchmark's request mix and a few hundred thousand mutations of realistic request URLs, the
// decision must equal the one taken on the full parse with the rules applied entry by entry, and
// wherever the fast path reads a host and path they must be the parser's hostname and pathname.

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../../bench/request_mix.hpp"
#include "filter/domain_list.hpp"
#include "filter/request_decision.hpp"
#include "filter/request_fast_path.hpp"
#include "unit/url/wpt_data.hpp"
#include "url/url.hpp"

namespace veska::filter {
namespace {

using Json = nlohmann::json;

// The decision as the rules state it: the full parse, one trailing "." (the root) dropped from
// the host, then every list entry in turn.
bool reference_decision(std::string_view url) {
    // The domain and path lists come from the filter's own code, so this reference tests how
    // entries are applied, not whether the right ones are listed. A wrong entry goes unnoticed
    // here.
    const auto parsed = veska::url::parse(url);
    // A URL that does not parse or has no host is not blocked. Returning here also means that
    // parsed can be dereferenced from now on.
    if (!parsed || parsed->hostname().empty()) {
        return false;
    }
    // Dropping the dot shortens only this view; parsed keeps its hostname as it was. One dot goes
    // and no more: "ad.doubleclick.net." becomes "ad.doubleclick.net", while a host ending in two
    // dots would keep one and match no entry that lacks it.
    std::string_view host = parsed->hostname();
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    // True for a subdomain, not for the domain itself. The size test comes first so that the index
    // of the character before the suffix cannot wrap below zero. For the 15 characters of
    // "doubleclick.net", "ad.doubleclick.net" (18) has '.' at index 2 and matches;
    // "notdoubleclick.net" (18) has 't' there and does not.
    auto is_below = [&](std::string_view domain) {
        return host.size() > domain.size() && host.ends_with(domain) &&
               host[host.size() - domain.size() - 1] == '.';
    };
    // An entry of this list blocks its host and all subdomains whatever the path, so it is settled
    // before the path is looked at.
    for (const auto domain : advertising_domains()) {
        if (host == domain || is_below(domain)) {
            return true;
        }
    }
    // The two domains are treated differently: main counts itself and its subdomains, embed counts
    // its subdomains alone. A host equal to embed therefore leaves here as not blocked.
    const auto [main, embed] = kYouTubeDomains;
    if (host != main && !is_below(main) && !is_below(embed)) {
        return false;
    }
    // Reached for the video hosts alone. The paths are prefixes, not whole segments, so a listed
    // path also covers everything that merely begins with it.
    for (const auto prefix : kVideoAdPaths) {
        if (parsed->pathname().starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Checks one URL; collects what differs and counts the URLs the fast path took.
struct Checker {
    // One Checker gathers a whole source of URLs: check() adds to these three fields and report()
    // reads them at the end. Fast counts a subset of checked, so their ratio tells how much of the
    // source exercised the fast path.
    std::size_t checked = 0;
    std::size_t fast = 0;
    std::vector<std::string> problems;

    // Makes two independent comparisons: the parts that the fast path read against the parser's,
    // and the final decision against the reference. The second runs for every URL, also when the
    // fast path declines, and one URL can fail both, giving a single entry in problems.
    void check(std::string_view url) {
        ++checked;
        std::string problem;
        // No value means that the fast path leaves the URL to the parser. That is no difference in
        // itself; the tests that care look at the count afterwards.
        if (const auto parts = fast_request_parts(url)) {
            ++fast;
            // A URL the parser refuses must be declined by the fast path too. Otherwise a decision
            // would be taken on a host that the full parse does not recognise.
            const auto parsed = veska::url::parse(url);
            if (!parsed) {
                problem = "fast path read a URL that does not parse";
            } else if (parsed->hostname() != parts->host || parsed->pathname() != parts->path) {
                problem = "fast path read host " + std::string(parts->host) + " path " +
                          std::string(parts->path) + ", the parse gives " +
                          std::string(parsed->hostname()) + " " + std::string(parsed->pathname());
            }
        }
        // The texts are appended, so a wrong host or path and the wrong decision it led to are
        // read together.
        if (const bool expected = reference_decision(url); should_block(url) != expected) {
            problem += expected ? " not blocked, but should be" : " blocked, but should not be";
        }
        if (!problem.empty()) {
            // Dumping as JSON makes control characters in the URL visible as escapes. The replace
            // handler is needed because the mutations hold broken UTF-8 such as a lone \xff, on
            // which the default handler throws and would end the test instead of reporting the
            // URL.
            problems.push_back(
                Json(std::string(url)).dump(-1, ' ', false, Json::error_handler_t::replace) + ": " +
                problem);
        }
    }

    // The counts are printed on success as well, so a run shows how far the fast path reaches.
    void report(const char* source) const {
        std::printf("[ fast     ] %s: %zu URLs, %zu on the fast path\n", source, checked, fast);
        std::string text;
        // At most 50 differences are written out, since one mistake can show up in thousands of
        // mutations; the message still gives the full number.
        for (std::size_t i = 0; i < problems.size() && i < 50; ++i) {
            text += "\n  " + problems[i];
        }
        EXPECT_TRUE(problems.empty()) << problems.size() << " differences:" << text;
    }
};

// --- conformance data ------------------------------------------------------------------------

using wpt::data_folder;
using wpt::load;

TEST(RequestFastPath, AgreesWithTheFullParseOnTheConformanceData) {
    const auto urls = load("urltestdata.json");
    if (!urls) {
        GTEST_SKIP() << "Skipped: URL conformance data urltestdata.json not found in "
                     << data_folder().string() << " (set VESKA_WPT_URL to its folder).";
    }
    Checker checker;
    for (const auto& item : *urls) {
        // The data mixes plain strings, used as remarks, with the test objects. Both conditions
        // are needed before the lookup: reading a missing key of a const JSON object is undefined.
        if (item.is_object() && item.contains("input")) {
            checker.check(item["input"].get<std::string>());
        }
    }
    checker.report("urltestdata.json inputs");
    // The host cases, as request URLs.
    for (const char* name : {"toascii.json", "IdnaTestV2.json"}) {
        // A checker of its own for each file keeps the printed counts apart. If the file does not
        // load, the report shows zero URLs and no failure.
        Checker hosts;
        if (const auto cases = load(name)) {
            for (const auto& item : *cases) {
                if (item.is_object() && item.contains("input")) {
                    const auto host = item["input"].get<std::string>();
                    // Each host is tried as it stands and below another label, with the other
                    // scheme, an advertising path and a query, so both the host and its place in a
                    // longer name are tested.
                    hosts.check("https://" + host + "/x");
                    hosts.check("http://ads." + host + "/pagead/x?y");
                }
            }
        }
        hosts.report(name);
    }
}

TEST(RequestFastPath, AgreesWithTheFullParseOnTheBenchmarkMix) {
    Checker checker;
    std::size_t ascii = 0;
    // The ASCII URLs are counted separately from the checker. An ASCII URL that the fast path
    // declines, such as one with an upper-case scheme, would break the equality below if it were
    // added to the mix.
    for (const auto& url : bench::request_mix()) {
        checker.check(url);
        ascii += std::ranges::all_of(url, [](char c) { return c > 0; }) ? 1 : 0;
    }
    checker.report("benchmark mix");
    // Every ASCII URL of the mix is of the plain shape; only the IDN hosts need the parser.
    EXPECT_EQ(checker.fast, ascii);
}

// --- mutations -------------------------------------------------------------------------------

const std::vector<std::string> kSeeds = {
    "https://securepubads.g.doubleclick.net/gampad/ads?iu=/1234/site&sz=300x250",
    "https://www.google-analytics.com/g/collect?v=2&tid=G-XXXX#frag",
    "http://cdn.taboola.com:8080/libtrc/site/loader.js",
    "https://notdoubleclick.net/index.html",
    "https://doubleclick.net.example.com/",
    "https://www.youtube.com/api/stats/ads?ver=2",
    "https://m.youtube.com/ptracking/ads/x",
    "https://www.youtube.com/ptracking",
    "https://www.youtube-nocookie.com/pagead/x",
    "https://youtube-nocookie.com/pagead/x",
    "https://www.youtube.com/youtubei/v1/player/ad_break?key=1",
    "https://rr3---sn-4g5e6nsz.googlevideo.com/videoplayback?expire=1700000000",
    "https://xn--bcher-kva.de/buch/1",
    "http://1.example.com/a/b/c.js",
    "https://www.spiegel.de/politik/;jsessionid=1/a@b|c[d]~e/",
    "https://github.com/a/b/blob/main/README.md?plain=1#L10",
    "https://upload.wikimedia.org/wikipedia/commons/a/ab/%C3%9Cber.png",
    "https://www.bücher.de/",
    "https://sb.scorecardresearch.com/p?c1=2&c2=1",
    "http://stats.g.doubleclick.net",
    "https://ad.doubleclick.net./tag/ad.js",
    "http://ad.doubleclick.net%2E/tag/ad.js",
    "https://www.youtube.com.:443/pagead/1",
    "https://youtube-nocookie.com./pagead/x",
    "https://a.1./x",
};

// Single bytes and short pieces that move a URL across the edges of the fast path.
const std::vector<std::string> kPieces = {".",
                                          "-",
                                          "/",
                                          "\\",
                                          "%",
                                          "2",
                                          "e",
                                          "E",
                                          ":",
                                          "@",
                                          "?",
                                          "#",
                                          "\t",
                                          "\n",
                                          "\r",
                                          " ",
                                          std::string(1, '\0'),
                                          "\x01",
                                          "\x1f",
                                          "\x7f",
                                          "A",
                                          "Z",
                                          "x",
                                          "0",
                                          "9",
                                          "_",
                                          "~",
                                          "[",
                                          "]",
                                          "^",
                                          "`",
                                          "{",
                                          "}",
                                          "\"",
                                          "<",
                                          ">",
                                          "|",
                                          "'",
                                          ";",
                                          "=",
                                          "&",
                                          "\xc3\xbc",
                                          "\xc3",
                                          "\xff",
                                          "\xef\xbc\x8e",
                                          "\xe3\x80\x82",
                                          "\xc2\xa0",
                                          "xn--",
                                          "xn--bcher-kva",
                                          "/..",
                                          "/.",
                                          "/%2e",
                                          "/%2E%2e",
                                          "/.%2e",
                                          "/%2e.",
                                          "..",
                                          "%2E",
                                          ".:",
                                          "./",
                                          ":80",
                                          ":443",
                                          ":0",
                                          ":65535",
                                          ":65536",
                                          ":0080",
                                          ":123456",
                                          "0x1f",
                                          "127.0.0.1",
                                          "0x7f.1",
                                          "1",
                                          "user:pass@",
                                          "[::1]",
                                          "doubleclick.net",
                                          ".doubleclick.net",
                                          "youtube.com",
                                          ".youtube.com",
                                          "youtube-nocookie.com",
                                          "/pagead/",
                                          "/api/stats/ads",
                                          "//",
                                          "HTTP://",
                                          "https:",
                                          "http:/",
                                          "ws://",
                                          "file:///"};

// Applies one to four random edits to its own copy of the URL. The generator comes by reference,
// so each call continues the sequence; a copy would repeat the same edits.
std::string mutate(std::string url, std::mt19937& random) {
    // Gives a value from 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    // Plain remainders also keep the sequence the same on every platform, which the standard
    // library's distributions do not promise.
    auto below = [&](std::size_t n) { return n == 0 ? 0 : random() % n; };
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < steps; ++step) {
        const std::string& piece = kPieces[below(kPieces.size())];
        // The end of the string is a possible position, and an empty URL gives 0. Insert and erase
        // both accept a position equal to the size.
        const std::size_t at = below(url.size() + 1);
        switch (random() % 5) {
            case 0:
                url.insert(at, piece);
                break;
            case 1:
                // At the end there is no byte to replace, so the step changes nothing.
                if (at < url.size()) {
                    url.replace(at, 1, piece);
                }
                break;
            case 2:
                // Removes one to four bytes, fewer near the end, where erase stops at the last
                // byte. It may cut a UTF-8 sequence in half.
                url.erase(at, 1 + below(4));
                break;
            case 3:
                // Most mutations that matter happen in the authority and at the path's start.
                url.insert(std::min<std::size_t>(url.size(), 7 + below(24)), piece);
                break;
            default:
                url.append(piece);
                break;
        }
    }
    return url;
}

TEST(RequestFastPath, AgreesWithTheFullParseOnMutatedRequestUrls) {
    // A copy, as the shared seeds are const and the mix is added to it.
    std::vector<std::string> seeds = kSeeds;
    const auto mix = bench::request_mix();
    // Takes every 97th URL of the mix, so that it adds variety without drowning the chosen seeds:
    // 1000 URLs would give 11, at indexes 0, 97 and so on to 970.
    for (std::size_t i = 0; i < mix.size(); i += 97) {
        seeds.push_back(mix[i]);
    }
    // The fixed seed gives the same mutations on each run, so a failure can be repeated. Adding a
    // seed URL or a piece changes the sequence of URLs tried.
    std::mt19937 random(61803);
    Checker checker;
    for (int i = 0; i < 300000; ++i) {
        checker.check(mutate(seeds[random() % seeds.size()], random));
    }
    checker.report("mutations");
    // The mutations must exercise both sides of the fast path.
    EXPECT_GT(checker.fast, checker.checked / 10);
    // With 300000 URLs the fast path must take more than 30000 and fewer than 270000. The
    // multiplication stands before the division because 9 / 10 is 0 in integers.
    EXPECT_LT(checker.fast, checker.checked * 9 / 10);
}

// ICU's answer for a Unicode host, asked directly with the URL parser's settings; no value when
// the host is refused.
std::optional<std::string> icu_host(std::string_view host) {
    // ICU functions do nothing when the status they receive is already a failure. One check after
    // the last call therefore covers the opening and the conversion.
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    // An answer too long for these 256 bytes would set an overflow error and count as refused; the
    // hosts tested here stay far below that.
    std::string out(256, '\0');
    // The initializer also sets the structure's size field, which ICU checks before it fills in
    // the rest.
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, host.data(), static_cast<std::int32_t>(host.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    uidna_close(idna);
    // Errors in the name itself arrive as bits in info.errors, not in status. Empty or overlong
    // labels and misplaced hyphens are no reason for refusal here; what remains, such as a
    // forbidden character or a joiner in the wrong context, is.
    constexpr std::uint32_t kIgnored =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) {
        return std::nullopt;
    }
    // Cuts off the unused zero bytes, which would make the comparison with the parser's hostname
    // fail.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The parser remembers its last Unicode host conversions; a remembered answer, a refusal
// included, must be ICU's, also for hosts that others have pushed out of that memory since.
TEST(UrlParserMemory, RepeatedAndPushedOutHostsGetIcusAnswer) {
    std::vector<std::string> hosts;
    // The literals are split because a hex escape takes in every hex digit that follows: without
    // the break, the "c" of "cher" would become part of \xbc.
    for (const char* name : {"b\xc3\xbc"
                             "cher",
                             "m\xc3\xbc"
                             "nchen",
                             "stra\xc3\x9f"
                             "e",
                             "\xe4\xbe\x8b\xe3\x81\x88",
                             "a\xe2\x80\x8d"
                             "b",
                             "\xd7\x90"
                             "1.c\xc3\xa9"}) {
        for (int i = 0; i < 5; ++i) {
            hosts.push_back("www." + std::string(name) + std::to_string(i) + ".de");
        }
    }
    // Same order as hosts, so one index serves both. The answers come straight from ICU before the
    // parser is first asked, and the parser's memory cannot affect them.
    std::vector<std::optional<std::string>> expected;
    for (const auto& host : hosts) {
        expected.push_back(icu_host(host));
    }
    // Counts the entries without a value, by comparing has_value() of each with false.
    const auto refused =
        std::ranges::count(expected, false, &std::optional<std::string>::has_value);
    ASSERT_GT(refused, 0);
    // At least one host must be refused and at least one accepted, or half of the comparison would
    // go untested. 30 is the number of hosts, six names times five, and has to follow any change
    // to the list.
    ASSERT_LT(refused, 30);
    auto check = [&](std::size_t i) {
        const auto parsed = veska::url::parse("https://" + hosts[i] + "/x");
        SCOPED_TRACE(hosts[i]);
        // Stops this call of the lambda alone, so the remaining hosts are still checked. It also
        // guarantees that expected[i] holds a value wherever parsed does.
        ASSERT_EQ(parsed.has_value(), expected[i].has_value());
        if (parsed) {
            EXPECT_EQ(parsed->hostname(), *expected[i]);
        }
    };
    // In order twice (the second time, the last few are remembered), in reverse, and each one
    // twice in a row.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            check(i);
        }
    }
    // The decrement happens after the comparison, so i runs from 29 down to 0 in the body and the
    // unsigned index does not wrap.
    for (std::size_t i = hosts.size(); i-- > 0;) {
        check(i);
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        check(i);
        check(i);
    }
}

// What the fast path takes and what it leaves to the parser, for the record.
TEST(RequestFastPath, TakesOnlyThePlainShape) {
    // An empty host marks a URL left to the parser, and its path is then not compared. The
    // expected values are written out by hand; that they equal the parser's is what the tests with
    // a Checker establish.
    const struct {
        std::string_view url;
        std::optional<std::string_view> host;
        // A URL without a path is expected to give "/", as the parser does, although no such
        // character stands after its host.
        std::string_view path;
    } cases[] = {
        {"https://ads.example.com/a/b.js?x#y", "ads.example.com", "/a/b.js"},
        {"http://a.example:8080", "a.example", "/"},
        {"https://a.example?q", "a.example", "/"},
        {"https://a.example:/p", "a.example", "/p"},
        {"https://xn--bcher-kva.de/%C3%9C", "xn--bcher-kva.de", "/%C3%9C"},
        {"https://a.example/a/...;/.x/x./%2f", "a.example", "/a/...;/.x/x./%2f"},
        {"https://a.example/x?/../ \t\xff", "a.example", "/x"},
        {"HTTPS://a.example/", std::nullopt, ""},
        {"https://A.example/", std::nullopt, ""},
        // The root's dot is kept by the parser and read here; a second dot, or a number label
        // before it, is left to the parser.
        {"https://a.example./", "a.example.", "/"},
        {"http://a.example.:8080/p?q", "a.example.", "/p"},
        {"https://a.example../", std::nullopt, ""},
        {"https://./", std::nullopt, ""},
        {"https://a.1./", std::nullopt, ""},
        {"https://1.2.3.4./", std::nullopt, ""},
        {"https://a.example%2E/", std::nullopt, ""},
        {"https://a..example/", std::nullopt, ""},
        {"https://1.2.3.4/", std::nullopt, ""},
        {"https://a.0x1f/", std::nullopt, ""},
        {"https://u@a.example/", std::nullopt, ""},
        {"https://a.example:65536/", std::nullopt, ""},
        {"https://a.example/a/../b", std::nullopt, ""},
        {"https://a.example/a/%2E", std::nullopt, ""},
        {"https://a.example/a b", std::nullopt, ""},
        {"https://a.example/a\\b", std::nullopt, ""},
        {"https://a.example/a\tb", std::nullopt, ""},
        {"https://bücher.de/", std::nullopt, ""},
        {" https://a.example/", std::nullopt, ""},
        {"https://a.example/ ", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url));
        const auto parts = fast_request_parts(c.url);
        // A mismatch here ends the whole test, as it stands in the test body. Past this line a
        // value in parts implies one in c.host, so the dereference below is valid.
        ASSERT_EQ(parts.has_value(), c.host.has_value());
        if (parts) {
            EXPECT_EQ(parts->host, *c.host);
            EXPECT_EQ(parts->path, c.path);
        }
    }
}

}  // namespace
}  // namespace veska::filter
