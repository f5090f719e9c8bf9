# The GTK platform's own helpers (download names, key codes) and the UI view lock probe of the
# end-to-end tests; they need WebKitGTK and build only with the GTK platform.
if(VESKA_GTK AND TARGET veska_gtk)
  add_executable(gtk_test "${CMAKE_CURRENT_SOURCE_DIR}/unit/gtk_platform_gtk.cpp")
  target_include_directories(gtk_test PRIVATE "${PROJECT_SOURCE_DIR}/src"
                                              "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(gtk_test PRIVATE GTest::gtest veska_gtk veska_warnings)
  # The keymap cases skip themselves without a display; tests/e2e/run.sh runs them under Xvfb.
  gtest_discover_tests(gtk_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gtk)

  include("${CMAKE_CURRENT_SOURCE_DIR}/e2e/probe.cmake")
endif()
