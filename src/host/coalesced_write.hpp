#pragma once
// Writes of one stored file, coalesced. A page that changes a title every few milliseconds
// would otherwise rewrite the whole history file each time. A text is written at once when the
// file's last write is at least kInterval old; otherwise it is kept, and only the latest kept
// text is written once the interval has passed, or earlier at a flush (exit, a close request,
// before the chrome is made anew, since a new chrome reads the files). Each write is the one
// atomic write, so a killed program still leaves the old or the new text.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace veska::host {

class CoalescedWrite {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{1000};

    // Whether the file read at the last `ready` held what the page could not take; its first
    // write then keeps the old bytes aside (write_stored).
    bool unreadable = false;

    // The page sent the file's whole new text.
    void write(const std::filesystem::path& path, std::string text, Clock::time_point now);
    // Writes the kept text if its time has come; returns how long until it is due otherwise.
    std::optional<std::chrono::milliseconds> write_due(const std::filesystem::path& path,
                                                       Clock::time_point now);
    // Writes the kept text now.
    void flush(const std::filesystem::path& path, Clock::time_point now);

  private:
    void store(const std::filesystem::path& path, std::string_view text, Clock::time_point now);

    std::string kept_;
    bool pending_ = false;
    std::optional<Clock::time_point> last_;  // the last write
};

}  // namespace veska::host
