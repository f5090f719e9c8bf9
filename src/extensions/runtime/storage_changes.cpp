/*
 * Keeps a bounded queue of numbered storage changes and turns those past a caller's number into
 * one JSON text.
 */
#include "extensions/runtime/storage_changes.hpp"

#include <nlohmann/json.hpp>

namespace veska::extensions {

using nlohmann::json;

void StorageChanges::add(std::string_view area, std::string_view changes) {
    kept_.push_back({++last_, std::string(area), std::string(changes)});
    // Numbers go on counting when old entries are dropped: after 70 adds, numbers 7 to 70 remain
    // and last is 70.
    if (kept_.size() > kKept)
        kept_.pop_front();
}

std::string StorageChanges::after(long long since) const {
    json list = json::array();
    for (const auto& change : kept_) {
        if (since >= 0 && change.number > since)
            list.push_back(
                {{"area", change.area}, {"changes", json::parse(change.changes, nullptr, false)}});
    }
    return json{{"last", last_}, {"changes", std::move(list)}}.dump(-1, ' ', true,
                                                                    json::error_handler_t::replace);
}

}  // namespace veska::extensions
