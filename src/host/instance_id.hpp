#pragma once
// The id under which one program runs per data folder: the same for every path that leads to
// the folder (links, "..", a folder that is only created later), and a valid application id
// ("app.veska.Veska.f" and 128 bits of the SHA-256 of the folder's real path in hexadecimal; an
// element of an id must not start with a digit).

#include <filesystem>
#include <string>

namespace veska::host {

std::string application_id(const std::filesystem::path& data_folder);

}  // namespace veska::host
