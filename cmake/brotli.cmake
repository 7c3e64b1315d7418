# brotli's decoder for the cross build, compiled from Debian 12's source package, which
# scripts/setup keeps in its cache outside the source tree (MinGW has no brotli package).
set(STELVANE_BROTLI_SOURCE_DIR "$ENV{HOME}/.cache/stelvane-setup/brotli-1.0.9-2"
    CACHE PATH "brotli's unpacked source package")
if(NOT EXISTS ${STELVANE_BROTLI_SOURCE_DIR}/c/dec/decode.c)
  message(FATAL_ERROR "brotli's source is missing in ${STELVANE_BROTLI_SOURCE_DIR}; run scripts/setup")
endif()

file(GLOB brotli_decoder_sources ${STELVANE_BROTLI_SOURCE_DIR}/c/common/*.c ${STELVANE_BROTLI_SOURCE_DIR}/c/dec/*.c)
add_library(stelvane_brotli_decoder STATIC ${brotli_decoder_sources})
target_include_directories(stelvane_brotli_decoder SYSTEM PUBLIC ${STELVANE_BROTLI_SOURCE_DIR}/c/include)
# Not our code: its warnings are not ours to fix.
target_compile_options(stelvane_brotli_decoder PRIVATE -w)
