// ChildProcess on Windows: CreateProcessW of this program's own file with two pipes.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "fake/child_process.hpp"

namespace veska::fake {
namespace {

std::string utf8_of(const wchar_t* text) {
    // The length -1 makes the size include the terminating zero: 1 means empty text and 0 a failed
    // conversion, and both give an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}

std::wstring wide(std::string_view utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
    // call. The explicit length also means that no terminating zero is counted, unlike in utf8_of.
    if (utf8.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// One argument as CommandLineToArgvW and the C runtime read it back: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. In a\"b the one
        // before the quote becomes 2 * 1 + 1 = 3, which reads back as a backslash and a plain
        // quote; in a\b it stays single.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

std::wstring own_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the returned size equals the buffer's, so only a
        // smaller size proves that the path is whole. Otherwise the buffer doubles, from 260 to
        // 520 characters and so on. A failed call returns 0 and gives an empty path.
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HANDLE handle_of(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
std::intptr_t value_of(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

std::vector<std::string> command_line_utf8(int argc, char** argv) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the wide command line cannot be split, argv is passed on in whatever encoding it has.
    if (!words)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(utf8_of(words[i]));
    ::LocalFree(words);
    return out;
}

std::uint64_t own_process_id() {
    return ::GetCurrentProcessId();
}

std::optional<ChildProcess> ChildProcess::start(std::string_view job,
                                                const std::vector<std::string>& arguments) {
    // The child's ends are inheritable, ours are not.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    if (!::CreatePipe(&input_read, &input_write, &inherit, 0))
        return std::nullopt;
    if (!::CreatePipe(&output_read, &output_write, &inherit, 0)) {
        ::CloseHandle(input_read);
        ::CloseHandle(input_write);
        return std::nullopt;
    }
    ::SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

    const auto program = own_program();
    std::wstring line;
    append_quoted(line, program);
    line += L" --veska-child ";
    append_quoted(line, wide(job));
    for (const auto& argument : arguments) {
        line += L' ';
        append_quoted(line, wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION made{};
    // CreateProcessW may write into the command line, so it gets the mutable buffer of line. The
    // TRUE lets the child inherit the handles named in startup.
    const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &made);
    ::CloseHandle(input_read);
    ::CloseHandle(output_write);
    // Our copies of the child's ends are closed before this check, on success too: with
    // output_write still open here, ReadFile would block after the child had ended instead of
    // reporting the end.
    if (!started) {
        ::CloseHandle(input_write);
        ::CloseHandle(output_read);
        return std::nullopt;
    }
    ::CloseHandle(made.hThread);
    ChildProcess child;
    child.id_ = made.dwProcessId;
    // The process handle stays open until the destructor, which keeps wait usable and the id from
    // being given to another process.
    child.process_ = value_of(made.hProcess);
    child.input_ = value_of(input_write);
    child.output_ = value_of(output_read);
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
    // The moved-from object owns no handles any more, so its destructor does nothing.
    other.process_ = other.input_ = other.output_ = -1;
}

ChildProcess::~ChildProcess() {
    if (process_ != -1 && !ended_) {
        kill();
        wait();
    }
    close_input();
    if (output_ != -1)
        ::CloseHandle(handle_of(output_));
    // Waiting does not release the process handle, so it is closed for an ended child as well.
    if (process_ != -1)
        ::CloseHandle(handle_of(process_));
}

bool ChildProcess::fill() {
    char buffer[4096];
    DWORD got = 0;
    // When the child's end of the pipe is gone, ReadFile fails with a broken pipe; that is the
    // normal end of the output, and read_line then returns false.
    if (!::ReadFile(handle_of(output_), buffer, sizeof buffer, &got, nullptr) || got == 0)
        return false;
    buffered_.append(buffer, got);
    return true;
}

void ChildProcess::close_input() {
    if (input_ != -1)
        ::CloseHandle(handle_of(input_));
    input_ = -1;
}

void ChildProcess::kill() {
    // 137 is also what the POSIX wait returns for a child ended by SIGKILL (128 + 9), so a killed
    // child has the same status on both.
    if (!ended_)
        ::TerminateProcess(handle_of(process_), 137);
}

int ChildProcess::wait() {
    // The exit code means something only after the process has ended, hence the wait without a
    // time limit first. Later calls return the stored status.
    if (!ended_) {
        ::WaitForSingleObject(handle_of(process_), INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(handle_of(process_), &code);
        ended_ = true;
        status_ = static_cast<int>(code);
    }
    return status_;
}

}  // namespace veska::fake
