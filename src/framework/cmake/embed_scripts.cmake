# Writes a C++ source defining the array framework::<NAME>, declared in HEADER, from the script
# files, byte for byte. Run with -DOUTPUT=<file.cpp> -DINPUTS=<a.js;b.js> -DNAME=<name>
# -DHEADER=<include path>.
set(body "")
set(names "")
set(index 0)
foreach(input IN LISTS INPUTS)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']+',){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "constexpr char script_${index}[${size}] = {\n    ${bytes}\n};\n\n")
  list(APPEND names "std::string_view(script_${index}, sizeof script_${index})")
  math(EXPR index "${index} + 1")
endforeach()
list(JOIN names ",\n    " joined)
file(WRITE ${OUTPUT}.tmp
"// Generated from the page script files at build time; do not edit.
#include \"${HEADER}\"

namespace framework {
namespace {

${body}}  // namespace

const std::array<std::string_view, ${index}> ${NAME}{
    ${joined},
};

}  // namespace framework
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
