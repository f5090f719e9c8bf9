#pragma once
// Native messaging's framing on the host's stdin and stdout: each message is a 32-bit length
// in the machine's own byte order, then that many bytes of UTF-8 JSON. A host's message may be
// at most 1 MiB (Chromium's limit); one to the host at most 64 MiB.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veska::extensions {

inline constexpr std::size_t kNativeFromHostLimit = 1024 * 1024;
inline constexpr std::size_t kNativeToHostLimit = 64 * 1024 * 1024;

// The frame for one JSON text; none when it is longer than the limit to the host.
std::optional<std::string> native_frame(std::string_view json_text);

// Reads frames from the bytes a host writes, in any pieces.
class NativeFrameReader {
  public:
    enum class Result {
        Message,   // next() gave one message's JSON text
        NeedMore,  // no whole frame yet
        Invalid,   // too long, or not JSON: the connection ends
    };

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next message, as compact JSON.
    Result next(std::string& message);

  private:
    std::string buffer_;
    std::size_t start_ = 0;
};

}  // namespace veska::extensions
