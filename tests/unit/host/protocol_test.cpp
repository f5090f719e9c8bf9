/*
 * Checks the text format between page and host in both directions, without a running host.
 * Incoming messages are split by `read_host_event` into word, id and rest, with the id read as
 * `read_id` does. Outgoing calls are built by `page_call` as one compact JSON array, with texts
 * escaped as `append_json_string` does.
 */
#include "host/protocol.hpp"
#include "webview/json_string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veska::host {
namespace {

using webview::append_json_string;

// Zero is the answer to every refused token as well as to `0`, so a caller cannot tell them apart.
// Size is judged by value, not by length: fourteen digits with leading zeros pass. 4294967296
// would also wrap to 0, so it is the row of twenty nines that shows that overflow is refused.
TEST(ReadId, AcceptsOnlyUnsigned32BitDecimal) {
    const struct {
        const char* token;
        std::uint32_t id;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"12", 12},
        {"+12", 12},
        {"007", 7},
        {"+", 0},
        {"-1", 0},
        {"-0", 0},
        {"x", 0},
        {"1x", 0},
        {" 1", 0},
        {"++1", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"00004294967295", 4294967295u},
        {"99999999999999999999", 0},
        {"1.0", 0},
        {"１", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_id(c.token), c.id) << '"' << c.token << '"';
}

// The rest starts right after the second space and keeps its own spaces. Two spaces in a row mean
// an empty id, read as 0, and a leading space means an empty word.
TEST(ReadHostEvent, SplitsAtTheFirstTwoSpacesOnly) {
    const struct {
        const char* text;
        const char* word;
        std::uint32_t id;
        const char* rest;
    } cases[] = {
        {"", "", 0, ""},
        {"ready", "ready", 0, ""},
        {"show 3", "show", 3, ""},
        {"show", "show", 0, ""},
        {"go 2 https://a.example/x y", "go", 2, "https://a.example/x y"},
        {"title 4 ", "title", 4, ""},
        {"title 4  two  spaces ", "title", 4, " two  spaces "},
        {"prefs 0 ", "prefs", 0, ""},
        {"go  https://x", "go", 0, "https://x"},
        {" lead", "", 0, ""},
        {"hit -1", "hit", 0, ""},
    };
    for (const auto& c : cases) {
        const auto event = read_host_event(c.text);
        EXPECT_EQ(event.word, c.word) << c.text;
        EXPECT_EQ(event.id, c.id) << c.text;
        EXPECT_EQ(event.rest, c.rest) << c.text;
    }
}

TEST(PageCall, EscapesExactlyWhatJsonRequires) {
    // Every control character, then the characters that must pass unescaped.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    std::string expected_controls =
        "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"
        "\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a"
        "\\u001b\\u001c\\u001d\\u001e\\u001f";
    // The texts are `std::string` because the first one starts with a zero byte, where a C string
    // would end.
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {controls, "\"" + expected_controls + "\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"a/b</script>", "\"a/b</script>\""},
        {"\u2028\u2029", "\"\u2028\u2029\""},
        {"Grüße 😀", "\"Grüße 😀\""},
        {"\x7f", "\"\x7f\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

// The argument's type decides the form: `0u` is written as a number, `true` as a bare word, and
// `"[]"` as a quoted string although it holds JSON.
TEST(PageCall, WritesCompactArrays) {
    EXPECT_EQ(page_call("fail"), "receive([\"fail\"])");
    EXPECT_EQ(page_call("hit", 4294967295u), "receive([\"hit\",4294967295])");
    EXPECT_EQ(page_call("key", 0u), "receive([\"key\",0])");
    EXPECT_EQ(page_call("popup", "https://a/"), "receive([\"popup\",\"https://a/\"])");
    EXPECT_EQ(page_call("title", 3u, "A \"q\"\n"), "receive([\"title\",3,\"A \\\"q\\\"\\n\"])");
    EXPECT_EQ(page_call("init", true, "[]"), "receive([\"init\",true,\"[]\"])");
    EXPECT_EQ(page_call("init", false, "{}"), "receive([\"init\",false,\"{}\"])");
    EXPECT_EQ(page_call("load", 2u, 100u), "receive([\"load\",2,100])");
}

}  // namespace
}  // namespace veska::host
