# The fast path test reads the URL conformance data as JSON.
target_link_libraries(request_fast_path_test PRIVATE nlohmann_json::nlohmann_json)
