# Writes the bytes of IN as a char array into OUT, exposed as veska::resources::NAME().
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Break the initializer into lines so compilers and editors stay happy.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; do not edit.\n#include <string_view>\n\nnamespace veska::resources {\nnamespace {\nconstexpr char bytes[${size} + 1] = {\n${bytes}'\\0'};\n}\nstd::string_view ${NAME}() { return {bytes, ${size}}; }\n}  // namespace veska::resources\n")
file(RENAME "${OUT}.tmp" "${OUT}")
