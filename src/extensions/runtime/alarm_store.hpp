#pragma once
// An extension's alarms kept over the end of the program, as Chromium keeps them: one JSON file
// per extension in the Web profile (a list of {name, scheduledTime, periodInMinutes}) of those
// that persistAcrossSessions (as by default), written whole with every change, gone when there
// are none and removed with the extension.

#include <filesystem>
#include <string_view>

#include "extensions/runtime/alarm_schedule.hpp"

namespace veska::extensions {

// web_data_folder/extension-alarms/<id>.json
std::filesystem::path alarms_path(const std::filesystem::path& web_data_folder,
                                  std::string_view id);

// Adds the file's alarms to the table; a missing or unreadable file adds none.
void load_alarms(const std::filesystem::path& file, AlarmTable& table, double now_ms);

// False when the file could not be written (or removed, for no alarms).
bool save_alarms(const std::filesystem::path& file, const AlarmTable& table);

}  // namespace veska::extensions
