/*
 * Frames JSON for a host and cuts the host's bytes back into messages. feed appends to buffer_ and
 * next takes one frame off at start_, so one feed may hold several messages and next is called
 * until it says NeedMore.
 */
#include "extensions/runtime/native_framing.hpp"

#include <cstring>

#include <nlohmann/json.hpp>

namespace veska::extensions {

std::optional<std::string> native_frame(std::string_view json_text) {
    if (json_text.size() > kNativeToHostLimit)
        return std::nullopt;
    // The limit lies far below 2^32, so the cast loses nothing.
    const auto length = static_cast<std::uint32_t>(json_text.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(json_text);
    return frame;
}

NativeFrameReader::Result NativeFrameReader::next(std::string& message) {
    std::uint32_t length = 0;
    if (buffer_.size() - start_ < sizeof length)
        return Result::NeedMore;
    // Copied because the length may start at any offset, aligned or not.
    std::memcpy(&length, buffer_.data() + start_, sizeof length);
    // Told before the bytes come, so a host cannot make Veska hold more than the limit.
    if (length > kNativeFromHostLimit)
        return Result::Invalid;
    if (buffer_.size() - start_ - sizeof length < length)
        return Result::NeedMore;
    const std::string_view body(buffer_.data() + start_ + sizeof length, length);
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        return Result::Invalid;
    message = parsed.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // Moves on only after a good message; NeedMore leaves the partial frame for the next call.
    start_ += sizeof length + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kNativeFromHostLimit) {
        // Dropping used bytes only past the limit avoids shifting the rest after every small
        // message.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return Result::Message;
}

}  // namespace veska::extensions
