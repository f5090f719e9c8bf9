# ui_lock_probe: the real UI web view of the GTK platform with a page that tries to leave; run
# by test_ui_lock.py under Xvfb.
add_executable(ui_lock_probe "${CMAKE_CURRENT_LIST_DIR}/ui_lock_probe.cpp")
target_include_directories(ui_lock_probe PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(ui_lock_probe PRIVATE veska_gtk veska_webview veska_warnings)
