/*
 * Follows started downloads and turns changes of their operations into numbered reports. watch
 * makes a record, sends the first report and registers two handlers. Both handlers call tell,
 * which reads the operation afresh, drops a report that adds nothing and says whether the download
 * has ended. Running records sit in a shared map, and the handler that sees the end erases its
 * record from it.
 */
#include "backends/webview2/view/download_reports.hpp"

#include <cmath>
#include <memory>
#include <optional>

namespace veska::webview2 {
namespace {

using State = webview::DownloadReport::State;

}  // namespace

// watcher points at the watcher_ member of DownloadReports, not at a copy, so a watcher set later
// also hears of downloads already running.
struct DownloadReports::Watched {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    const std::function<void(const webview::DownloadReport&)>* watcher = nullptr;
    std::uint32_t number = 0;
    std::optional<webview::DownloadReport> told;
};

namespace {

using Watched = DownloadReports::Watched;

long per_mille(double progress) {
    // Rounds to the nearest thousandth: 0.1234 gives 123 and 0.1236 gives 124.
    return std::lround(progress * 1000);
}

// True once the download has ended.
bool tell(Watched& watched) {
    auto* operation = watched.operation.Get();
    webview::DownloadReport report{watched.number, State::Running, 0.0};
    INT64 received = 0;
    INT64 total = 0;
    // Progress stays 0 while the total is not positive, which also rules out a division by zero.
    // 300 of 1200 bytes give 0.25, and a count above the total is capped at 1.
    if (SUCCEEDED(operation->get_BytesReceived(&received)) &&
        SUCCEEDED(operation->get_TotalBytesToReceive(&total)) && total > 0 && received >= 0)
        report.progress = std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    operation->get_State(&state);
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
        report.state = State::Done;
        report.progress = 1.0;
    } else if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
        operation->get_InterruptReason(&reason);
        // Paused stays running: the component's list can resume it.
        if (reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED)
            report.state = State::Running;
        else if (reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED)
            report.state = State::Cancelled;
        else
            report.state = State::Failed;
    }
    // With 0.5001 told, 0.5003 is dropped (both 500) and 0.5006 goes out as 501. A repeated end
    // also returns false, as its first report already returned true.
    if (watched.told && watched.told->state == report.state &&
        per_mille(watched.told->progress) == per_mille(report.progress))
        return false;
    watched.told = report;
    if (*watched.watcher)
        (*watched.watcher)(report);
    return report.state != State::Running;
}

}  // namespace

void DownloadReports::watch(ICoreWebView2DownloadStartingEventArgs* args) {
    auto watched = std::make_shared<Watched>();
    if (!args || FAILED(args->get_DownloadOperation(&watched->operation)) || !watched->operation)
        return;
    watched->watcher = &watcher_;
    watched->number = ++count_;
    // A download that has already ended is reported once and gets neither a map entry nor
    // handlers.
    if (tell(*watched))
        return;
    (*running_)[watched->number] = watched;
    // The record lives in running_ until the download ends, never in the operation's handlers
    // (which the operation holds: a cycle).
    auto changed = [record = std::weak_ptr<Watched>(watched), running = std::weak_ptr(running_)](
                       ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        // The lock keeps the record alive while erase drops the map's reference to it. Events
        // after that find no record and do nothing.
        const auto alive = record.lock();
        if (alive && tell(*alive)) {
            if (const auto list = running.lock())
                list->erase(alive->number);
        }
        return S_OK;
    };
    EventRegistrationToken token;
    watched->operation->add_BytesReceivedChanged(
        handler<ICoreWebView2BytesReceivedChangedEventHandler>(changed).Get(), &token);
    watched->operation->add_StateChanged(
        handler<ICoreWebView2StateChangedEventHandler>(changed).Get(), &token);
}

}  // namespace veska::webview2
