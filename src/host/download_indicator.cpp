#include "host/download_indicator.hpp"

#include <algorithm>
#include <cmath>

namespace veska::host {

std::string_view mark_word(DownloadMark::Kind kind) {
    switch (kind) {
        case DownloadMark::Kind::Running:
            return "run";
        case DownloadMark::Kind::Done:
            return "done";
        case DownloadMark::Kind::Failed:
            return "fail";
        case DownloadMark::Kind::None:
            break;
    }
    return "none";
}

std::optional<DownloadMark> DownloadIndicator::report(const webview::DownloadReport& report) {
    using State = webview::DownloadReport::State;
    if (report.state == State::Running) {
        // NaN and values out of range from an engine count as nothing done yet / all done.
        const double progress = std::isnan(report.progress) ? 0.0 : report.progress;
        running_[report.download] = std::clamp(progress, 0.0, 1.0);
        return update();
    }
    // An end is told once; news of a download that never ran here changes nothing but its mark.
    running_.erase(report.download);
    if (report.state == State::Failed)
        outcome_ = DownloadMark::Kind::Failed;
    else if (report.state == State::Done && outcome_ != DownloadMark::Kind::Failed)
        outcome_ = DownloadMark::Kind::Done;
    return update();
}

std::optional<DownloadMark> DownloadIndicator::seen() {
    outcome_ = DownloadMark::Kind::None;
    return update();
}

std::optional<DownloadMark> DownloadIndicator::update() {
    DownloadMark mark;
    if (!running_.empty()) {
        double sum = 0.0;
        for (const auto& [download, progress] : running_)
            sum += progress;
        mark.kind = DownloadMark::Kind::Running;
        mark.percent = static_cast<std::uint32_t>(
            std::floor(100.0 * sum / static_cast<double>(running_.size())));
    } else {
        mark.kind = outcome_;
    }
    if (mark == shown_)
        return std::nullopt;
    shown_ = mark;
    return mark;
}

}  // namespace veska::host
