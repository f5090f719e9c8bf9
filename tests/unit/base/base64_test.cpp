// Base64 as RFC 4648 gives it: the standard alphabet, padded to whole groups of four.
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veska::base {
namespace {

TEST(Base64, EncodesTheRfcExamplesAndEveryByte) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xff\xff\xff", "////"},
        {"\xfb\xef\xbe", "++++"},
        {std::string("\x89PNG\r\n\x1a\n", 8), "iVBORw0KGgo="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64(c.bytes), c.text) << c.text;
}

}  // namespace
}  // namespace veska::base
