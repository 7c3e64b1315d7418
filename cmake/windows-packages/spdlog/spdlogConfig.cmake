include(${CMAKE_CURRENT_LIST_DIR}/../host_headers.cmake)
find_package(fmt REQUIRED CONFIG PATHS ${CMAKE_CURRENT_LIST_DIR}/../fmt NO_DEFAULT_PATH)
stelvane_stage_host_header(spdlog)
if(NOT TARGET spdlog::spdlog)
  add_library(spdlog::spdlog INTERFACE IMPORTED)
  set_target_properties(spdlog::spdlog PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${STELVANE_HOST_HEADERS}
    INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL
    INTERFACE_LINK_LIBRARIES fmt::fmt)
  add_library(spdlog::spdlog_header_only ALIAS spdlog::spdlog)
endif()
set(spdlog_FOUND TRUE)
