#pragma once
// A second run of this test program as a child process: the portable stand-in for fork() in
// tests that need another process (a writer to kill, a process id that is gone or still runs).
// The child runs one job registered with ChildJob; its standard output comes back line by line.
// The test programs' main (test_main.cpp) starts the job when it is given
// "--veska-child <job> [arguments]".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veska::fake {

// A job a child can run: what it prints goes to the parent; the result is its exit status.
using ChildMain = int (*)(const std::vector<std::string>& arguments);

// Registers a job under a name; meant for a namespace-scope constant in a test file.
struct ChildJob {
    ChildJob(std::string_view name, ChildMain job);
};

// Runs the job of that name with the arguments (UTF-8), or returns 2 for an unknown name.
int run_child_job(std::string_view name, const std::vector<std::string>& arguments);

// This program's arguments in UTF-8 (on Windows read again from the wide command line: argv is
// in the ANSI code page there).
std::vector<std::string> command_line_utf8(int argc, char** argv);

// This process's id, as the stored files' temporaries name it.
std::uint64_t own_process_id();

class ChildProcess {
  public:
    // Starts this program again with the job; nullopt when the process cannot be made.
    static std::optional<ChildProcess> start(std::string_view job,
                                             const std::vector<std::string>& arguments = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and waited for.
    ~ChildProcess();

    std::uint64_t id() const { return id_; }
    // The next line of the child's output without its line end; false once the output has ended.
    bool read_line(std::string& line);
    // Closes the child's standard input: a job that reads it to the end returns then.
    void close_input();
    // Ends the child at once (SIGKILL, TerminateProcess): it gets no chance to clean up.
    void kill();
    // Waits for the child to end; its exit status (for a killed child some non-zero value).
    int wait();

  private:
    ChildProcess() = default;
    bool fill();

    std::uint64_t id_ = 0;
    std::intptr_t process_ = -1;  // pid_t, or the process HANDLE
    std::intptr_t input_ = -1;    // our end of the child's standard input
    std::intptr_t output_ = -1;   // our end of the child's standard output
    bool ended_ = false;
    int status_ = 0;
    std::string buffered_;
};

// The id of a process that has ended: a child started and waited for. Temporaries it named
// belong to a writer that is gone.
std::uint64_t gone_process_id();

// Jobs every test program has: "exit" ends at once; "run-until-input-ends" runs until its
// standard input is closed (ChildProcess::close_input) or it is killed.

}  // namespace veska::fake
