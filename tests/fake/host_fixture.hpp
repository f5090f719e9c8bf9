#pragma once
// The host world as a GoogleTest fixture, with helpers to read what the page and the views got.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/host_world.hpp"

namespace veska::fake {

class HostFixture : public ::testing::Test, public HostWorld {
  protected:
    // Page calls sent since the last call of this function.
    std::vector<std::string> page_calls() {
        auto calls = std::vector<std::string>(ui->scripts.begin() + seen_, ui->scripts.end());
        seen_ = ui->scripts.size();
        return calls;
    }

    // Calls recorded for one view, without its page calls.
    std::vector<std::string> calls_of(int number) const {
        std::vector<std::string> out;
        // Appended, not a literal + std::to_string(): GCC 12 warns falsely about that.
        std::string prefix(1, '#');
        prefix += std::to_string(number);
        prefix += ' ';
        for (const auto& call : recorder->calls) {
            if (call.starts_with(prefix) && !call.starts_with(prefix + "script")) {
                out.push_back(call.substr(prefix.size()));
            }
        }
        return out;
    }

  private:
    std::size_t seen_ = 0;
};

}  // namespace veska::fake
