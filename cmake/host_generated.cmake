# The sources that the build machine's tools generate (the packed page files, the resolved
# capabilities, the 16 x 16 window icon) are taken by the cross build from the Linux build tree,
# which builds them for its own program anyway; the cross build brings that tree up to date first.
set(STELVANE_HOST_BUILD_DIR "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "The Linux build tree whose generated sources the cross build takes")
if(NOT EXISTS ${STELVANE_HOST_BUILD_DIR}/build.ninja)
  message(FATAL_ERROR "the Linux build tree ${STELVANE_HOST_BUILD_DIR} is not configured; "
                      "configure it first (cmake -S . -B build -G Ninja)")
endif()

set(STELVANE_HOST_ASSET_DATA ${STELVANE_HOST_BUILD_DIR}/src/app_config/asset_data.cpp)
set(STELVANE_HOST_RESOLVED_AUTHORITY ${STELVANE_HOST_BUILD_DIR}/src/app_config/resolved_authority.cpp)
set(STELVANE_HOST_WINDOW_ICON ${STELVANE_HOST_BUILD_DIR}/payload/window_icon_data.cpp)
set(STELVANE_HOST_PAGE_DIST_DIR ${STELVANE_HOST_BUILD_DIR}/src-ui/dist)

add_custom_target(stelvane_host_generated_sources
  COMMAND ${CMAKE_COMMAND} --build ${STELVANE_HOST_BUILD_DIR} --target stelvane_generated_sources
  BYPRODUCTS ${STELVANE_HOST_ASSET_DATA} ${STELVANE_HOST_RESOLVED_AUTHORITY} ${STELVANE_HOST_WINDOW_ICON}
  COMMENT "Bringing the build machine's generated sources up to date"
  VERBATIM)
