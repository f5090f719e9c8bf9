// Results: a value read from a failed result stops the program at once instead of handing out
// an empty object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contract/status.hpp"

namespace veska {
namespace {

TEST(ExpectedTest, value_and_error_are_kept_apart) {
    Expected<std::string> good = std::string("text");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, "text");
    EXPECT_TRUE(good.status().ok());

    Expected<std::string> bad = kNotSupported;
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, kNotSupported.code);
    EXPECT_EQ(bad.status().error().code, kNotSupported.code);
}

TEST(ExpectedDeathTest, reading_the_value_of_an_error_aborts) {
    const auto read = [](auto&& access) {
        Expected<std::unique_ptr<int>> failed = kFailed;
        access(failed);
    };
    EXPECT_DEATH(read([](auto& result) { return result.value().get(); }), "failed result");
    EXPECT_DEATH(read([](auto& result) { return std::move(result).value().get(); }),
                 "failed result");
    EXPECT_DEATH(read([](auto& result) { return result->get(); }), "failed result");
    EXPECT_DEATH(read([](auto& result) { return (*result).get(); }), "failed result");
}

}  // namespace
}  // namespace veska
