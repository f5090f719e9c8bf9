# Joins the UI page from its parts into the one document the program loads as a data: URL.
#   cmake -DIN=src/ui/page/page.html -DOUT=<joined page.html> -P cmake/join_page.cmake
# Every line of the skeleton IN that reads exactly `/* include <file> */` is replaced by the
# bytes of <file>, which lies beside IN; nothing else changes, so the same parts always give
# the same bytes. Each .css and .js file beside IN is included exactly once: a part that
# was added but never included would otherwise be missing from the page without a word.
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS IN OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "join_page.cmake: -D${var}=<path> is missing")
  endif()
endforeach()
get_filename_component(IN "${IN}" ABSOLUTE)
get_filename_component(dir "${IN}" DIRECTORY)
file(READ "${IN}" page)

set(marker "/\\* include ([A-Za-z0-9_.-]+) \\*/")
string(REGEX MATCHALL "${marker}" placeholders "${page}")
set(included "")
foreach(placeholder IN LISTS placeholders)
  string(REGEX REPLACE "${marker}" "\\1" name "${placeholder}")
  if(name IN_LIST included)
    message(FATAL_ERROR "join_page.cmake: ${name} is included twice in ${IN}")
  endif()
  list(APPEND included "${name}")
  # A whole line, so that the part's own lines stay lines in the page.
  string(FIND "${page}" "\n${placeholder}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "join_page.cmake: `${placeholder}` must stand on a line of its own in ${IN}")
  endif()
  file(READ "${dir}/${name}" part)
  if(part MATCHES "/\\* include ")
    message(FATAL_ERROR "join_page.cmake: ${name} holds an include line; only the skeleton may")
  endif()
  if(NOT part MATCHES "\n$")
    string(APPEND part "\n")
  endif()
  string(REPLACE "${placeholder}\n" "${part}" page "${page}")
endforeach()

file(GLOB parts RELATIVE "${dir}" "${dir}/*.js" "${dir}/*.css")
foreach(name IN LISTS parts)
  if(NOT name IN_LIST included)
    message(FATAL_ERROR "join_page.cmake: ${dir}/${name} is not included in ${IN}")
  endif()
endforeach()

# Written next to its place and renamed, so a reader never sees half a page.
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
