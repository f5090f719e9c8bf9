# The request decision of the ad blocker on a realistic mix of request URLs.
add_executable(filter_bench "${CMAKE_CURRENT_LIST_DIR}/filter_bench.cpp")
target_link_libraries(filter_bench PRIVATE veska_filter benchmark::benchmark veska_warnings)
