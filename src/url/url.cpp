// The basic URL parser: a state machine over the input's bytes that fills a URL record, which
// is then written out once as the serialisation the Url holds.

#include "url/url.hpp"

#include "url/url_host.hpp"
#include "url/url_percent.hpp"

namespace veska::url {

namespace detail {

// Turns text into a Url in three stages that share one set of scratch storage per thread.
// clean_input trims and repairs the text, run walks its bytes through a state machine that fills a
// Record, and Writer::write joins the record into one string and notes where each component lies.
// The Url accessors then cut views out of that string by those offsets. A relative reference is
// resolved inside run, which copies the needed components from the base Url into the record before
// reading on. A failed run leaves the record half filled, so parse_with clears it before the next
// use.
enum class Scheme : std::uint8_t { kOther, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// The comparison is case-sensitive, so the caller passes a lower-case scheme without its colon.
// run lowers each byte as it collects the scheme, which is why "HTTP:" still arrives here as
// "http".
Scheme classify(std::string_view scheme) {
    if (scheme == "http") {
        return Scheme::kHttp;
    }
    if (scheme == "https") {
        return Scheme::kHttps;
    }
    if (scheme == "ws") {
        return Scheme::kWs;
    }
    if (scheme == "wss") {
        return Scheme::kWss;
    }
    if (scheme == "ftp") {
        return Scheme::kFtp;
    }
    if (scheme == "file") {
        return Scheme::kFile;
    }
    return Scheme::kOther;
}

// Gives -1 for file and for schemes without a default. A parsed port lies in 0 to 65535 and so
// cannot equal it, which means such a URL keeps whatever port was written.
std::int32_t default_port(Scheme scheme) {
    switch (scheme) {
        case Scheme::kHttp:
        case Scheme::kWs:
            return 80;
        case Scheme::kHttps:
        case Scheme::kWss:
            return 443;
        case Scheme::kFtp:
            return 21;
        default:
            return -1;
    }
}

// The URL record while parsing. A non-opaque path is kept serialised: each segment preceded by
// "/", so "" is the empty list and "/" the list holding one empty segment.
struct Record {
    std::string scheme;
    // Kept in step with scheme: whoever sets one sets the other, since special() and the default
    // port go by kind alone.
    Scheme kind = Scheme::kOther;
    std::string username;
    std::string password;
    std::string host;
    bool has_host = false;
    // -1 stands for no port, and also for a port that was given but equals the scheme's default.
    std::int32_t port = -1;
    std::string path;
    bool opaque_path = false;
    std::string query;
    // Tells "a?" from "a": both have an empty query text, but the first keeps its question mark
    // when written. has_fragment does the same for "#".
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;

    // Special schemes treat a backslash as a slash, need a host (which may be empty for file) and
    // end up with at least "/" as their path.
    bool special() const { return kind != Scheme::kOther; }

    // Empties the record but keeps the strings' storage for the next parse.
    void clear() {
        // The record is reused from parse to parse, so every field has to be reset here. A field
        // left out would carry its value from one URL into the next.
        scheme.clear();
        kind = Scheme::kOther;
        username.clear();
        password.clear();
        host.clear();
        has_host = false;
        port = -1;
        path.clear();
        opaque_path = false;
        query.clear();
        has_query = false;
        fragment.clear();
        has_fragment = false;
    }
};

// The bridge between the two forms: write turns a finished record into a Url, and the copy
// functions load parts of a base Url back into a record. What they copy was encoded when the base
// was parsed, so it is taken over as it stands.
struct Writer {
    static Url write(const Record& record);

    static void copy_scheme(const Url& from, Record& to) {
        to.scheme = from.scheme();
        to.kind = classify(to.scheme);
    }
    static void copy_authority(const Url& from, Record& to) {
        to.username = from.username();
        to.password = from.password();
        // hostname() leaves out the port, which host() would include. The port and the host flag
        // are taken from the fields, so that "no host" and "no port" survive the copy.
        to.host = from.hostname();
        to.has_host = from.has_host_;
        to.port = from.port_;
    }
    static void copy_path(const Url& from, Record& to) {
        to.path = from.pathname();
        to.opaque_path = from.opaque_path_;
    }
    static void copy_query(const Url& from, Record& to) {
        // query() is used because search() returns an empty view both for no query and for a lone
        // "?". The optional keeps the two apart.
        const auto query = from.query();
        to.has_query = query.has_value();
        to.query = query.value_or(std::string_view());
    }
};

Url Writer::write(const Record& r) {
    Url url;
    std::string& out = url.href_;
    // The 16 covers the punctuation. With a host that is at most 13 bytes: the scheme's colon,
    // "//", the password's colon, "@", a colon with five port digits, "?" and "#".
    out.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() +
                r.path.size() + r.query.size() + r.fragment.size() + 16);
    out.append(r.scheme);
    url.scheme_end_ = out.size();
    out.push_back(':');
    if (r.has_host) {
        out.append("//");
        if (!r.username.empty() || !r.password.empty()) {
            out.append(r.username);
            url.username_end_ = out.size();
            if (!r.password.empty()) {
                out.push_back(':');
                out.append(r.password);
            }
            out.push_back('@');
        } else {
            // Without credentials this offset equals the start of the host. password() relies on
            // that to tell that there is nothing to look for.
            url.username_end_ = out.size();
        }
        url.host_begin_ = out.size();
        out.append(r.host);
        url.host_end_ = out.size();
        if (r.port >= 0) {
            out.push_back(':');
            out.append(std::to_string(r.port));
        }
    } else {
        // All three collapse to the byte after the scheme's colon, so hostname() yields an empty
        // view without asking whether there is a host.
        url.username_end_ = url.host_begin_ = url.host_end_ = out.size();
        // Without the "/." a path starting with an empty segment would read back as a host.
        if (!r.opaque_path && r.path.size() >= 2 && r.path[0] == '/' && r.path[1] == '/') {
            out.append("/.");
        }
    }
    // Taken after any "/.", which therefore belongs to the href but not to the path:
    // "web+demo:/.//x" keeps its text, while pathname() returns "//x".
    url.path_begin_ = out.size();
    out.append(r.path);
    if (r.has_query) {
        url.query_begin_ = out.size();
        out.push_back('?');
        out.append(r.query);
    }
    if (r.has_fragment) {
        url.fragment_begin_ = out.size();
        out.push_back('#');
        out.append(r.fragment);
    }
    url.port_ = r.port;
    url.has_host_ = r.has_host;
    url.opaque_path_ = r.opaque_path;
    url.special_ = r.special();
    return url;
}

namespace {

// Lies outside 0 to 255, the range of a byte read as unsigned char, so no input byte can be
// mistaken for the end.
constexpr int kEof = -1;

enum class State : std::uint8_t {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
};

// Takes an int so that kEof can be passed in. It tests false, as does a non-ASCII byte that
// arrives as a negative char.
bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_scheme_byte(int c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// The bytes that end an authority or a path segment.
bool ends_component(char c, bool special) {
    return c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Looks at the start of a longer text, where the letter must stand as a whole segment: "C:/x" and
// "C|" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// The path's first segment is a normalised drive letter ("/C:" or "/C:/...").
bool first_segment_is_drive(std::string_view path) {
    return path.size() >= 3 && path[0] == '/' && is_alpha(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
}

// Only a is lowered, so the second argument has to be in lower case already.
bool equals_ignoring_case(std::string_view a, std::string_view lower_b) {
    if (a.size() != lower_b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower_b[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Drops the last segment: "/a/b" becomes "/a", "/a" becomes "", and an empty path stays empty. A
// file path that is just a drive, such as "/C:", is left alone so that ".." cannot climb above the
// drive.
void shorten_path(Record& url) {
    if (url.kind == Scheme::kFile && url.path.size() == 3 && first_segment_is_drive(url.path)) {
        return;
    }
    const std::size_t slash = url.path.rfind('/');
    if (slash != std::string::npos) {
        url.path.resize(slash);
    }
}

void start_query(Record& url) {
    // A relative reference may have copied the base's query already; the reference's own query
    // replaces it rather than being appended.
    url.query.clear();
    url.has_query = true;
}

void start_fragment(Record& url) {
    url.fragment.clear();
    url.has_fragment = true;
}

// The basic URL parser without state override. in is already trimmed and free of tabs and
// newlines. buffer is the parser's scratch text.
bool run(std::string_view in, const Url* base, Record& url, std::string& buffer) {
    // Expects an empty record and an empty buffer, as parse_with prepares them. The buffer carries
    // the text of the component being read, and a state that finishes with it clears it before the
    // next one starts, except where kFileHost hands a drive letter on to kPath.
    State state = State::kSchemeStart;
    bool inside_brackets = false;
    bool password_token_seen = false;
    const auto n = static_cast<std::ptrdiff_t>(in.size());
    // Signed, because stepping back from the first byte puts it at -1 until the step at the end of
    // the turn brings it to 0.
    std::ptrdiff_t p = 0;
    auto next_is = [&](char c) { return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == c; };
    auto rest = [&] { return in.substr(static_cast<std::size_t>(p)); };

    // Each turn handles the byte at p, and the step at the bottom moves on. A state that wants its
    // successor to see the same byte first does --p, and one that consumes a whole run leaves p on
    // the run's last byte. The end of input is a turn of its own: if that turn steps back, the
    // next state sees the end too, so pending components are still finished.
    for (;;) {
        const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEof;
        // Taken before the switch, so it is stale once a state sets url.kind. kScheme and
        // kRelative do so and therefore ask url.special() again.
        const bool special = url.special();
        const bool ends_authority = c == kEof || ends_component(static_cast<char>(c), special);
        switch (state) {
            case State::kSchemeStart:
                if (is_alpha(c)) {
                    buffer.push_back(lower(c));
                    state = State::kScheme;
                } else {
                    state = State::kNoScheme;
                    --p;
                }
                break;

            case State::kScheme:
                if (is_scheme_byte(c)) {
                    auto q = static_cast<std::size_t>(p);
                    for (; q < in.size() && is_scheme_byte(static_cast<unsigned char>(in[q]));
                         ++q) {
                        buffer.push_back(lower(static_cast<unsigned char>(in[q])));
                    }
                    p = static_cast<std::ptrdiff_t>(q) - 1;
                } else if (c == ':') {
                    url.scheme = buffer;
                    url.kind = classify(buffer);
                    buffer.clear();
                    if (url.kind == Scheme::kFile) {
                        state = State::kFile;
                    } else if (url.special() && base != nullptr && base->scheme() == url.scheme) {
                        state = State::kSpecialRelativeOrAuthority;
                    } else if (url.special()) {
                        state = State::kSpecialAuthoritySlashes;
                    } else if (next_is('/')) {
                        state = State::kPathOrAuthority;
                        ++p;
                    } else {
                        url.opaque_path = true;
                        state = State::kOpaquePath;
                    }
                } else {
                    // No scheme after all: start over from the first byte.
                    buffer.clear();
                    state = State::kNoScheme;
                    // The step at the end of the turn brings this to 0. The bytes must be read
                    // again because they belong to a relative reference, as in "foo/bar".
                    p = -1;
                }
                break;

            case State::kNoScheme:
                // Without a base, text without a scheme cannot be resolved. A base with an opaque
                // path has no segments to resolve against, so it accepts nothing but a fragment:
                // "#f" against "mailto:x" gives "mailto:x#f", while "y" or empty input fails.
                if (base == nullptr || (base->has_opaque_path() && c != '#')) {
                    return false;
                }
                if (base->has_opaque_path()) {
                    Writer::copy_scheme(*base, url);
                    Writer::copy_path(*base, url);
                    Writer::copy_query(*base, url);
                    start_fragment(url);
                    state = State::kFragment;
                } else if (base->scheme() != "file") {
                    state = State::kRelative;
                    --p;
                } else {
                    state = State::kFile;
                    --p;
                }
                break;

            case State::kSpecialRelativeOrAuthority:
                if (c == '/' && next_is('/')) {
                    state = State::kSpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::kRelative;
                    --p;
                }
                break;

            case State::kPathOrAuthority:
                if (c == '/') {
                    state = State::kAuthority;
                } else {
                    state = State::kPath;
                    --p;
                }
                break;

            case State::kRelative:
                // Has to come before the test below, which asks whether a backslash counts as a
                // slash; until this copy the record has no scheme.
                Writer::copy_scheme(*base, url);
                if (c == '/' || (url.special() && c == '\\')) {
                    state = State::kRelativeSlash;
                } else {
                    Writer::copy_authority(*base, url);
                    Writer::copy_path(*base, url);
                    Writer::copy_query(*base, url);
                    if (c == '?') {
                        start_query(url);
                        state = State::kQuery;
                    } else if (c == '#') {
                        start_fragment(url);
                        state = State::kFragment;
                    } else if (c != kEof) {
                        // A reference with a path replaces the base's query and last segment: "c"
                        // against "/a/b?q" leaves "/a" here, and kPath then adds "/c".
                        url.query.clear();
                        url.has_query = false;
                        shorten_path(url);
                        state = State::kPath;
                        --p;
                    }
                }
                break;

            case State::kRelativeSlash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::kSpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::kAuthority;
                } else {
                    // A single slash means a path from the root, so the base's authority is kept
                    // and its path is not copied. The slash is already consumed; kPath writes its
                    // own in front of each segment.
                    Writer::copy_authority(*base, url);
                    state = State::kPath;
                    --p;
                }
                break;

            case State::kSpecialAuthoritySlashes:
                state = State::kSpecialAuthorityIgnoreSlashes;
                if (c == '/' && next_is('/')) {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::kSpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::kAuthority;
                    --p;
                }
                break;

            case State::kAuthority: {
                // The userinfo runs up to the authority's last "@"; the host follows it. Earlier
                // "@" signs and every ":" after the first belong to the userinfo, encoded.
                const auto begin = static_cast<std::size_t>(p);
                std::size_t end = begin;
                while (end < in.size() && !ends_component(in[end], special)) {
                    ++end;
                }
                const std::size_t at = in.substr(begin, end - begin).rfind('@');
                if (at == std::string_view::npos) {
                    // No credentials: step back so that kHost starts with this same byte.
                    --p;
                } else {
                    if (begin + at + 1 == end) {
                        return false;  // credentials but no host
                    }
                    // at counts from begin, so it is also the length of the userinfo. In "a:b:c@h"
                    // the first colon separates the username a from the password, and the second
                    // is handed to the encoder as part of the password.
                    for (char b : in.substr(begin, at)) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        detail::append_encoded(password_token_seen ? url.password : url.username, b,
                                               kUserinfoSet);
                    }
                    // Leaves p on the "@", so the next turn starts at the host's first byte.
                    p = static_cast<std::ptrdiff_t>(begin + at);
                }
                state = State::kHost;
                break;
            }

            case State::kHost:
                // Colons inside brackets are part of an IPv6 address. In "[::1]:80" only the last
                // one starts the port.
                if (c == ':' && !inside_brackets) {
                    // A port needs a host in front of it whatever the scheme, whereas without a
                    // port the branch below demands a host text only of special schemes.
                    if (buffer.empty() || !parse_host(buffer, special, url.host)) {
                        return false;
                    }
                    url.has_host = true;
                    buffer.clear();
                    state = State::kPort;
                } else if (ends_authority) {
                    --p;
                    if ((special && buffer.empty()) || !parse_host(buffer, special, url.host)) {
                        return false;
                    }
                    url.has_host = true;
                    buffer.clear();
                    state = State::kPathStart;
                } else {
                    // Take the rest of the host text in one go.
                    auto q = static_cast<std::size_t>(p);
                    for (; q < in.size(); ++q) {
                        const char h = in[q];
                        if ((h == ':' && !inside_brackets) || ends_component(h, special)) {
                            break;
                        }
                        if (h == '[') {
                            inside_brackets = true;
                        } else if (h == ']') {
                            inside_brackets = false;
                        }
                    }
                    buffer.append(in.substr(static_cast<std::size_t>(p), q - p));
                    p = static_cast<std::ptrdiff_t>(q) - 1;
                }
                break;

            case State::kPort:
                if (is_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (ends_authority) {
                    if (!buffer.empty()) {
                        std::int32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + (d - '0');
                            // Checked after each digit, so the value stays below 655360 and cannot
                            // overflow however many digits follow. Leading zeros do no harm:
                            // "00080" is 80.
                            if (port > 65535) {
                                return false;
                            }
                        }
                        url.port = port == default_port(url.kind) ? -1 : port;
                        buffer.clear();
                    }
                    state = State::kPathStart;
                    --p;
                } else {
                    return false;
                }
                break;

            case State::kFile:
                // Set here as well as in kScheme, because a relative reference against a file base
                // arrives from kNoScheme with no scheme in the record.
                url.scheme = "file";
                url.kind = Scheme::kFile;
                url.host.clear();
                url.has_host = true;
                if (c == '/' || c == '\\') {
                    state = State::kFileSlash;
                } else if (base != nullptr && base->scheme() == "file") {
                    // The host is all the authority a file URL has: its states do not pass through
                    // kAuthority or kPort.
                    url.host = base->hostname();
                    Writer::copy_path(*base, url);
                    Writer::copy_query(*base, url);
                    if (c == '?') {
                        start_query(url);
                        state = State::kQuery;
                    } else if (c == '#') {
                        start_fragment(url);
                        state = State::kFragment;
                    } else if (c != kEof) {
                        url.query.clear();
                        url.has_query = false;
                        if (!starts_with_windows_drive_letter(rest())) {
                            shorten_path(url);
                        } else {
                            url.path.clear();
                        }
                        state = State::kPath;
                        --p;
                    }
                } else {
                    state = State::kPath;
                    --p;
                }
                break;

            case State::kFileSlash:
                if (c == '/' || c == '\\') {
                    state = State::kFileHost;
                } else {
                    if (base != nullptr && base->scheme() == "file") {
                        url.host = base->hostname();
                        const std::string_view base_path = base->pathname();
                        if (!starts_with_windows_drive_letter(rest()) &&
                            first_segment_is_drive(base_path)) {
                            url.path.append(base_path.substr(0, 3));
                        }
                    }
                    state = State::kPath;
                    --p;
                }
                break;

            case State::kFileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C|/": the drive letter is the path's start, kept in buffer.
                        state = State::kPath;
                    } else if (buffer.empty()) {
                        url.host.clear();
                        state = State::kPathStart;
                    } else {
                        if (!parse_host(buffer, true, url.host)) {
                            return false;
                        }
                        if (url.host == "localhost") {
                            url.host.clear();
                        }
                        buffer.clear();
                        state = State::kPathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::kPathStart:
                if (special) {
                    state = State::kPath;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (c == '?') {
                    start_query(url);
                    state = State::kQuery;
                } else if (c == '#') {
                    start_fragment(url);
                    state = State::kFragment;
                } else if (c != kEof) {
                    state = State::kPath;
                    if (c != '/') {
                        --p;
                    }
                }
                break;

            case State::kPath:
                if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                    const bool slash = c == '/' || (special && c == '\\');
                    // The segment in buffer is complete here. Empty segments are kept, so "/a//b"
                    // stays as it is.
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        // A dot segment at the end of the path stands for a directory and leaves a
                        // slash: "/a/b/.." becomes "/a/". If a slash follows, the next segment
                        // brings its own, so "/a/b/../c" becomes "/a/c".
                        if (!slash) {
                            url.path.push_back('/');
                        }
                    } else if (is_single_dot(buffer)) {
                        if (!slash) {
                            url.path.push_back('/');
                        }
                    } else {
                        if (url.kind == Scheme::kFile && url.path.empty() &&
                            is_windows_drive_letter(buffer)) {
                            // The drive checks on a finished path look for ":" alone, so "C|" is
                            // normalised before it is stored. This applies to the first segment
                            // only; later ones keep their "|".
                            buffer[1] = ':';
                        }
                        url.path.push_back('/');
                        url.path.append(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        start_query(url);
                        state = State::kQuery;
                    } else if (c == '#') {
                        start_fragment(url);
                        state = State::kFragment;
                    }
                } else {
                    // Encode the rest of the segment in one go.
                    auto q = static_cast<std::size_t>(p);
                    while (q < in.size() && !ends_component(in[q], special)) {
                        ++q;
                    }
                    detail::append_encoded(buffer, in.substr(static_cast<std::size_t>(p), q - p),
                                           kPathSet);
                    p = static_cast<std::ptrdiff_t>(q) - 1;
                }
                break;

            case State::kOpaquePath:
                if (c == '?') {
                    start_query(url);
                    state = State::kQuery;
                } else if (c == '#') {
                    start_fragment(url);
                    state = State::kFragment;
                } else if (c == ' ') {
                    // A space right before the query or fragment is encoded so that it cannot
                    // end up trailing the path.
                    url.path.append(next_is('?') || next_is('#') ? "%20" : " ");
                } else if (c != kEof) {
                    // The run stops at a space, because each space has to look at the byte after
                    // it. Of two spaces before "?", the first stays and the second becomes "%20".
                    auto q = static_cast<std::size_t>(p);
                    while (q < in.size() && in[q] != '?' && in[q] != '#' && in[q] != ' ') {
                        ++q;
                    }
                    detail::append_encoded(url.path, in.substr(static_cast<std::size_t>(p), q - p),
                                           kC0ControlSet);
                    p = static_cast<std::ptrdiff_t>(q) - 1;
                }
                break;

            case State::kQuery:
                if (c == '#') {
                    start_fragment(url);
                    state = State::kFragment;
                } else if (c != kEof) {
                    // The query runs to the next "#": encode it in one go.
                    const std::size_t begin = static_cast<std::size_t>(p);
                    std::size_t end = in.find('#', begin);
                    end = end == std::string_view::npos ? in.size() : end;
                    detail::append_encoded(url.query, in.substr(begin, end - begin),
                                           special ? kSpecialQuerySet : kQuerySet);
                    // The next turn lands on the "#" or on the end of input.
                    p = static_cast<std::ptrdiff_t>(end) - 1;
                }
                break;

            case State::kFragment:
                if (c != kEof) {
                    // Nothing ends a fragment, so a further "#" is part of it and the whole rest
                    // is taken at once.
                    detail::append_encoded(url.fragment, rest(), kFragmentSet);
                    p = n - 1;
                }
                break;
        }
        if (p >= n) {
            break;
        }
        ++p;
    }
    return true;
}

bool is_c0_or_space(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would compare as negative and be
    // trimmed as if it were a control.
    return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Trims C0 controls and spaces from both ends and drops tabs and newlines; ill-formed UTF-8
// becomes U+FFFD. Returns input itself when nothing needs to change.
std::string_view clean_input(std::string_view input, std::string& scratch) {
    while (!input.empty() && is_c0_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_or_space(input.back())) {
        input.remove_suffix(1);
    }
    bool strip = false;
    bool non_ascii = false;
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x0E || c >= 0x80) {  // rare: one test covers tab, LF, CR and non-ASCII
            strip = strip || is_tab_or_newline(ch);
            non_ascii = non_ascii || c >= 0x80;
        }
    }
    // The full UTF-8 check runs only if a byte from 0x80 up was seen, since plain ASCII is valid
    // by itself.
    const bool repair = non_ascii && !is_valid_utf8(input);
    if (!strip && !repair) {
        return input;
    }
    scratch.clear();
    if (strip) {
        for (char c : input) {
            if (!is_tab_or_newline(c)) {
                scratch.push_back(c);
            }
        }
    } else {
        scratch.assign(input);
    }
    if (repair) {
        std::string broken;
        // Moves the text out, so that the repaired form can be appended to an empty scratch while
        // the broken one is read from a separate string.
        broken.swap(scratch);
        append_utf8_repaired(scratch, broken);
    }
    // This view points into scratch, so it holds only until scratch changes; run must be done with
    // it before the next parse.
    return scratch;
}

// Scratch storage reused across parses, so that a parse allocates little more than the
// resulting href. Parsing is not reentrant, and each thread has its own.
struct Scratch {
    Record record;
    std::string buffer;
    std::string input;
};

}  // namespace

}  // namespace detail

std::string_view Url::username() const {
    // The 3 skips "://". Like the other accessors that return text, this is a view into href_ and
    // must not outlive it.
    return has_host_ ? view(scheme_end_ + 3, username_end_) : std::string_view();
}

std::string_view Url::password() const {
    // The offset at the username's end is followed by ":" if there is a password and by "@" if
    // there is only a username. If it equals the start of the host, there are no credentials at
    // all.
    if (!has_host_ || username_end_ >= host_begin_ || href_[username_end_] != ':') {
        return {};
    }
    return view(username_end_ + 1, host_begin_ - 1);
}

std::string_view Url::host() const {
    // Runs up to the path and so includes a port that was written, as in "h:8080"; hostname()
    // stops before it.
    return has_host_ ? view(host_begin_, path_begin_) : std::string_view();
}

std::string_view Url::hostname() const {
    return view(host_begin_, host_end_);
}

std::string_view Url::port() const {
    return port_ >= 0 ? view(host_end_ + 1, path_begin_) : std::string_view();
}

std::size_t Url::path_end() const {
    // The query comes before the fragment, so its start ends the path whenever there is one.
    if (query_begin_ != npos) {
        return query_begin_;
    }
    return fragment_begin_ != npos ? fragment_begin_ : href_.size();
}

std::string_view Url::pathname() const {
    return view(path_begin_, path_end());
}

std::string_view Url::search() const {
    if (query_begin_ == npos) {
        return {};
    }
    const std::size_t end = fragment_begin_ != npos ? fragment_begin_ : href_.size();
    // A lone "?" counts as empty here, while query() reports it as present with empty text. hash()
    // and fragment() differ in the same way.
    return end - query_begin_ > 1 ? view(query_begin_, end) : std::string_view();
}

std::string_view Url::hash() const {
    if (fragment_begin_ == npos || href_.size() - fragment_begin_ <= 1) {
        return {};
    }
    return view(fragment_begin_, href_.size());
}

std::optional<std::string_view> Url::serialized_host() const {
    if (!has_host_) {
        return std::nullopt;
    }
    return hostname();
}

std::optional<std::uint16_t> Url::port_number() const {
    if (port_ < 0) {
        return std::nullopt;
    }
    // run rejects anything above 65535, so the value fits.
    return static_cast<std::uint16_t>(port_);
}

std::optional<std::string_view> Url::query() const {
    if (query_begin_ == npos) {
        return std::nullopt;
    }
    const std::size_t end = fragment_begin_ != npos ? fragment_begin_ : href_.size();
    return view(query_begin_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_begin_ == npos) {
        return std::nullopt;
    }
    return view(fragment_begin_ + 1, href_.size());
}

namespace {

std::optional<Url> parse_with(std::string_view input, const Url* base) {
    thread_local detail::Scratch scratch;
    // Cleared before use and not after, so leftovers of a failed parse cannot reach this one.
    scratch.record.clear();
    scratch.buffer.clear();
    const std::string_view cleaned = detail::clean_input(input, scratch.input);
    if (!detail::run(cleaned, base, scratch.record, scratch.buffer)) {
        return std::nullopt;
    }
    return detail::Writer::write(scratch.record);
}

}  // namespace

std::optional<Url> parse(std::string_view input, std::optional<std::string_view> base) {
    if (!base) {
        return parse_with(input, nullptr);
    }
    // The base is parsed first and owns its string, so the second parse can reuse the scratch
    // storage without disturbing it. A base that fails to parse fails the whole call, even if
    // input is absolute.
    const std::optional<Url> base_url = parse_with(*base, nullptr);
    if (!base_url) {
        return std::nullopt;
    }
    return parse_with(input, &*base_url);
}

std::optional<Url> parse(std::string_view input, const Url& base) {
    // Saves parsing the base again when many references share it. The result holds its own string,
    // so base needs to live only for the call.
    return parse_with(input, &base);
}

}  // namespace veska::url
