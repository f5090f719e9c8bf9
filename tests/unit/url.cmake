# The URL test reads the conformance data as JSON.
target_link_libraries(url_test PRIVATE nlohmann_json::nlohmann_json)
