#pragma once
// The recent storage changes of one extension, numbered, so that a script that asks for the
// changes after the last one it saw misses none of those kept (the last kKept).

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace veska::extensions {

class StorageChanges {
  public:
    static constexpr std::size_t kKept = 64;

    // changes: the JSON object of one storage call.
    void add(std::string_view area, std::string_view changes);

    // The number of the last change; 0 before any.
    long long last() const { return last_; }

    // Whether there are changes after `since` (a negative since: none are wanted, only the
    // number).
    bool newer(long long since) const { return since >= 0 && since < last_; }

    // {"last": n, "changes": [{"area": ..., "changes": {...}}, ...]} of the changes after since.
    std::string after(long long since) const;

  private:
    struct Change {
        long long number;
        std::string area;
        std::string changes;
    };
    std::deque<Change> kept_;
    long long last_ = 0;
};

}  // namespace veska::extensions
