/*
 * Turns an alarm table into JSON text and back, with one file per extension id. Saving writes just
 * the alarms that persist and deletes the file when none do. Loading skips entries it cannot use
 * and hands the rest to the table in a single restore() call, which fits them to the time now_ms.
 */
#include "extensions/runtime/alarm_store.hpp"

#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/atomic_write.hpp"
#include "files/read_file.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// 500 alarms with names of some length; a larger file was not written here.
constexpr std::size_t kAlarmFileLimit = 4 << 20;

}  // namespace

std::filesystem::path alarms_path(const std::filesystem::path& web_data_folder,
                                  std::string_view id) {
    return web_data_folder / "extension-alarms" / (std::string(id) + ".json");
}

void load_alarms(const std::filesystem::path& file, AlarmTable& table, double now_ms) {
    const auto text = files::read_regular_file(file, kAlarmFileLimit);
    if (!text)
        return;
    // Parsing without exceptions gives a discarded value for broken text; that is not an array, so
    // a damaged file adds no alarms.
    const auto list = json::parse(*text, nullptr, false);
    if (!list.is_array())
        return;
    std::vector<Alarm> alarms;
    for (const auto& entry : list) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("scheduledTime") || !entry["scheduledTime"].is_number())
            continue;
        Alarm alarm;
        alarm.name = entry["name"].get<std::string>();
        alarm.scheduled_time = entry["scheduledTime"].get<double>();
        // A period that is missing or not a number makes the alarm a one-time one instead of
        // dropping it.
        if (entry.contains("periodInMinutes") && entry["periodInMinutes"].is_number())
            alarm.period_in_minutes = entry["periodInMinutes"].get<double>();
        if (!std::isfinite(alarm.scheduled_time))
            continue;
        alarms.push_back(std::move(alarm));
    }
    table.restore(std::move(alarms), now_ms);
}

bool save_alarms(const std::filesystem::path& file, const AlarmTable& table) {
    json list = json::array();
    for (const auto& alarm : table.all()) {
        if (alarm.persist_across_sessions)
            list.push_back(json::parse(alarm_json(alarm)));
    }
    std::error_code error;
    if (list.empty()) {
        // Removing a file that does not exist sets no error, so saving a table without lasting
        // alarms succeeds again and again.
        std::filesystem::remove(file, error);
        return !error;
    }
    std::filesystem::create_directories(file.parent_path(), error);
    return !error && files::write_atomically(
                         file, list.dump(-1, ' ', true, json::error_handler_t::replace), 0600);
}

}  // namespace veska::extensions
