# The GTK extension profile's tests need WebKitGTK; they build only with the GTK platform.
if(VESKA_GTK AND TARGET veska_gtk)
  add_executable(extension_profile_test "${CMAKE_CURRENT_SOURCE_DIR}/unit/extension_profile_gtk.cpp")
  target_include_directories(extension_profile_test PRIVATE "${PROJECT_SOURCE_DIR}/src"
                                                            "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(extension_profile_test PRIVATE GTest::gtest_main veska_gtk veska_warnings
                                                       nlohmann_json::nlohmann_json)
  gtest_discover_tests(extension_profile_test DISCOVERY_TIMEOUT 60)
endif()
