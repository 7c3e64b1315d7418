# The header-only libraries that Debian installs for the build machine serve the cross build as
# well. Their folders are linked into one staging folder, because the build machine's whole
# include folder would bring its C library headers along.
set(STELVANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
function(stelvane_stage_host_header name)
  if(NOT EXISTS /usr/include/${name})
    message(FATAL_ERROR "/usr/include/${name} is missing; run scripts/setup")
  endif()
  file(MAKE_DIRECTORY ${STELVANE_HOST_HEADERS})
  if(NOT EXISTS ${STELVANE_HOST_HEADERS}/${name})
    file(CREATE_LINK /usr/include/${name} ${STELVANE_HOST_HEADERS}/${name} SYMBOLIC)
  endif()
endfunction()
