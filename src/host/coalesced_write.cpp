/*
 * Decides whether a new text goes to disk now or waits in kept_ for write_due or flush. Each path
 * to disk ends in store, which stamps last_ even when the write fails, so the interval runs from
 * the latest attempt.
 */
#include "host/coalesced_write.hpp"

#include "contract/status.hpp"
#include "host/stored_files.hpp"

namespace veska::host {

void CoalescedWrite::store(const std::filesystem::path& path, std::string_view text,
                           Clock::time_point now) {
    // File writes fail silently; the next text tries again.
    ignore(write_stored(path, text, unreadable));
    last_ = now;
}

void CoalescedWrite::write(const std::filesystem::path& path, std::string text,
                           Clock::time_point now) {
    if (!pending_ && (!last_ || now - *last_ >= kInterval)) {
        store(path, text, now);
        return;
    }
    kept_ = std::move(text);
    pending_ = true;
}

std::optional<std::chrono::milliseconds> CoalescedWrite::write_due(
    const std::filesystem::path& path, Clock::time_point now) {
    if (!pending_)
        return std::nullopt;
    // last_ is set whenever pending_ is, since write keeps a text only after an earlier store.
    // With last_ at 0 ms, a call at 400 ms returns 600 ms.
    const auto due = *last_ + kInterval;
    if (now < due)
        return std::chrono::ceil<std::chrono::milliseconds>(due - now);
    flush(path, now);
    return std::nullopt;
}

void CoalescedWrite::flush(const std::filesystem::path& path, Clock::time_point now) {
    if (!pending_)
        return;
    pending_ = false;
    store(path, kept_, now);
    kept_.clear();
}

}  // namespace veska::host
