#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace veska::fake {

class TempDir {
  public:
    // A new folder of a random name that no one else made: create_directory reports whether
    // this call made it (mkdtemp's guarantee, with no POSIX call).
    TempDir() {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; !error && attempt < 100; ++attempt) {
            auto candidate = base / ("veska-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
                path_ = std::move(candidate);
                return;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace veska::fake
