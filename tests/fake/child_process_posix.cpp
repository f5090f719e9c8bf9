// ChildProcess on POSIX: posix_spawn of /proc/self/exe with two pipes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "fake/child_process.hpp"

// Handed to posix_spawn so that the child gets the same environment as this process.
extern char** environ;

namespace veska::fake {

std::vector<std::string> command_line_utf8(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::uint64_t own_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

std::optional<ChildProcess> ChildProcess::start(std::string_view job,
                                                const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // O_CLOEXEC keeps our pipe ends out of the child. If it inherited input[1], its standard input
    // would stay open after close_input and a job reading to the end would hang. The dup2 copies
    // on 0 and 1 do not carry the flag, so they survive the exec.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return std::nullopt;
    }
    std::vector<std::string> words = {"/proc/self/exe", "--veska-child", std::string(job)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // The pointers lead into words, so words must not change until posix_spawn has returned.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // posix_spawn returns its error number and does not set errno. The child's ends are closed by
    // now in either case: while we held output[1], reading the output could not reach its end.
    if (failed != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return std::nullopt;
    }
    ChildProcess child;
    child.id_ = static_cast<std::uint64_t>(pid);
    child.process_ = pid;
    child.input_ = input[1];
    child.output_ = output[0];
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(other.id_),
      process_(other.process_),
      input_(other.input_),
      output_(other.output_),
      ended_(other.ended_),
      status_(other.status_),
      buffered_(std::move(other.buffered_)) {
    // With -1 here the moved-from object's destructor kills nothing and closes nothing.
    other.process_ = other.input_ = other.output_ = -1;
}

ChildProcess::~ChildProcess() {
    if (process_ >= 0 && !ended_) {
        kill();
        wait();
    }
    close_input();
    if (output_ >= 0)
        ::close(static_cast<int>(output_));
}

bool ChildProcess::fill() {
    char buffer[4096];
    for (;;) {
        const auto got = ::read(static_cast<int>(output_), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffered_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
}

void ChildProcess::close_input() {
    if (input_ >= 0)
        ::close(static_cast<int>(input_));
    input_ = -1;
}

// Once wait has collected the child, the system may give its id to another process, so ended_ must
// stop the signal.
void ChildProcess::kill() {
    if (!ended_)
        ::kill(static_cast<pid_t>(process_), SIGKILL);
}

int ChildProcess::wait() {
    if (!ended_) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(process_), &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
        // A child killed by SIGKILL (9) gives 128 + 9 = 137. The result is stored because a child
        // can be waited for only once; later calls return status_.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
}

}  // namespace veska::fake
