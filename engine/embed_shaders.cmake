# Writes a header with each GLSL file as a string constant: cmake -DOUT=... -DNAMES=a;b
# -DFILES=x;y -P embed_shaders.cmake. The shaders stay real files that editors and linters see.
set(text "// Generated from engine/src/render/shaders at build time; do not edit.\n#pragma once\n\nnamespace ztr {\n")
list(LENGTH NAMES n)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ ${file} body)
  string(APPEND text "inline constexpr const char* ${name} = R\"glsl(${body})glsl\";\n")
endforeach()
string(APPEND text "}  // namespace ztr\n")
file(WRITE ${OUT} "${text}")
