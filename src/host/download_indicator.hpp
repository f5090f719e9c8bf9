#pragma once
// What the chrome's downloads button shows of this run's downloads: the progress while any
// runs, then a mark for how they ended (a failure is not hidden by a later success) until the
// user opens the list. A download the user cancelled leaves no mark.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "contract/webview.hpp"

namespace veska::host {

struct DownloadMark {
    enum class Kind { None, Running, Done, Failed };
    Kind kind = Kind::None;
    std::uint32_t percent = 0;  // of the running downloads together; 0 unless running
    friend bool operator==(const DownloadMark&, const DownloadMark&) = default;
};

// The mark's word in the page call ["dl", percent, word].
std::string_view mark_word(DownloadMark::Kind kind);

class DownloadIndicator {
  public:
    // A download's news; the new mark when it changed.
    std::optional<DownloadMark> report(const webview::DownloadReport& report);
    // The user opened the list: how the downloads ended has been seen.
    std::optional<DownloadMark> seen();

  private:
    std::optional<DownloadMark> update();

    std::map<std::uint32_t, double> running_;  // progress of each running download
    DownloadMark::Kind outcome_ = DownloadMark::Kind::None;
    DownloadMark shown_;
};

}  // namespace veska::host
