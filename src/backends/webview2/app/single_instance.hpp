#pragma once
// One running program per data folder: the first start holds a named mutex whose name is
// host::application_id of the folder, and its main window's class carries the same id. A later
// start on the folder finds the mutex, brings that window to the front and is to end with 0,
// before it makes a window or touches a file. A start that finds the mutex but no window yet
// (the first is still starting) goes on to the folder's lock, which stops it all the same.

#include <windows.h>

#include <filesystem>
#include <string>

namespace veska::webview2 {

class SingleInstance {
  public:
    explicit SingleInstance(const std::filesystem::path& data_folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another program runs on the folder and has been asked to come to the front.
    bool handed_over() const { return handed_over_; }
    // The class of this program's main window.
    const std::wstring& window_class() const { return window_class_; }

  private:
    HANDLE mutex_ = nullptr;
    std::wstring window_class_;
    bool handed_over_ = false;
};

}  // namespace veska::webview2
