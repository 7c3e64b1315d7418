include(${CMAKE_CURRENT_LIST_DIR}/../host_headers.cmake)
stelvane_stage_host_header(fmt)
if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${STELVANE_HOST_HEADERS}
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
  add_library(fmt::fmt-header-only ALIAS fmt::fmt)
endif()
set(fmt_FOUND TRUE)
