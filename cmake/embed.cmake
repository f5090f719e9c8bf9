# veska_embed(<target> <source file> <C++ name>): generates a translation unit that holds the
# file's bytes as one constant text `std::string_view <name>()` in namespace veska::resources,
# rebuilt whenever the source file changes. One copy of each resource lives in the repository.
function(veska_embed target source name)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -DNAME=${name}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
