#include "fake/child_process.hpp"

#include <cstdio>
#include <map>
#include <string>

namespace veska::fake {
namespace {

std::map<std::string, ChildMain, std::less<>>& jobs() {
    static std::map<std::string, ChildMain, std::less<>> table;
    return table;
}

// Ends at once: the job's only purpose is to leave its process id behind.
const ChildJob exit_at_once("exit", [](const std::vector<std::string>&) { return 0; });

// Reads its standard input to the end: a process that runs while a test needs it to.
const ChildJob run_until_input_ends("run-until-input-ends", [](const std::vector<std::string>&) {
    while (std::getchar() != EOF) {
    }
    return 0;
});

}  // namespace

ChildJob::ChildJob(std::string_view name, ChildMain job) {
    jobs().emplace(std::string(name), job);
}

int run_child_job(std::string_view name, const std::vector<std::string>& arguments) {
    const auto found = jobs().find(name);
    return found == jobs().end() ? 2 : found->second(arguments);
}

bool ChildProcess::read_line(std::string& line) {
    for (;;) {
        const auto end = buffered_.find('\n');
        if (end != std::string::npos) {
            line = buffered_.substr(0, end);
            if (!line.empty() && line.back() == '\r')  // text-mode output on Windows
                line.pop_back();
            buffered_.erase(0, end + 1);
            return true;
        }
        if (!fill())
            return false;
    }
}

std::uint64_t gone_process_id() {
    auto child = ChildProcess::start("exit");
    if (!child)
        return 0;
    child->wait();
    return child->id();
}

}  // namespace veska::fake
