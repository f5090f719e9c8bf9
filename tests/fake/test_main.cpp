// The unit test programs' main: GoogleTest, or with "--veska-child <job> [arguments]" the job of
// a child process a test started (child_process.hpp).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake/child_process.hpp"

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--veska-child") {
        const auto words = veska::fake::command_line_utf8(argc, argv);
        return veska::fake::run_child_job(words[2],
                                          std::vector<std::string>(words.begin() + 3, words.end()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
