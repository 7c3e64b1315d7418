# The WebView2 SDK as scripts/setup restored it: where it lies, and whether it is there at all.
# Sets STELVANE_WEBVIEW2_FOUND, and when it is on STELVANE_WEBVIEW2_INCLUDE (the SDK's headers),
# STELVANE_WEBVIEW2_LOADER_DLL (the x64 loader) and STELVANE_WEBVIEW2_TARGET_VERSION (the runtime
# version the SDK was made for). Only a package that setup checked against the pinned SHA-512 counts.

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/webview2/restore.csproj pin REGEX "Include=\"Microsoft\\.Web\\.WebView2\"")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" STELVANE_WEBVIEW2_VERSION "${pin}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/webview2/Microsoft.Web.WebView2.sha512 pinned_sha512)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache_home $ENV{XDG_CACHE_HOME})
else()
  set(cache_home $ENV{HOME}/.cache)
endif()
set(STELVANE_WEBVIEW2_PACKAGES ${cache_home}/stelvane-setup/nuget CACHE PATH
    "Where scripts/setup restores the NuGet packages")
set(package ${STELVANE_WEBVIEW2_PACKAGES}/microsoft.web.webview2/${STELVANE_WEBVIEW2_VERSION})

set(STELVANE_WEBVIEW2_FOUND OFF)
if(EXISTS ${package}/.checked)
  file(READ ${package}/.checked checked_sha512)
  if(checked_sha512 STREQUAL pinned_sha512 AND EXISTS ${package}/build/native/include/WebView2.h)
    set(STELVANE_WEBVIEW2_FOUND ON)
  endif()
endif()

# For scripts/test-windows, which says when the Windows program is built without its web view.
set(STELVANE_WEBVIEW2_FOUND ${STELVANE_WEBVIEW2_FOUND} CACHE INTERNAL "Whether the WebView2 SDK was found")

if(STELVANE_WEBVIEW2_FOUND)
  set(STELVANE_WEBVIEW2_INCLUDE ${package}/build/native/include)
  set(STELVANE_WEBVIEW2_LOADER_DLL ${package}/build/native/x64/WebView2Loader.dll)
  file(STRINGS ${STELVANE_WEBVIEW2_INCLUDE}/WebView2EnvironmentOptions.h target
       REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
  string(REGEX REPLACE ".*L\"([0-9.]+)\".*" "\\1" STELVANE_WEBVIEW2_TARGET_VERSION "${target}")
  message(STATUS "WebView2 SDK ${STELVANE_WEBVIEW2_VERSION} (runtime ${STELVANE_WEBVIEW2_TARGET_VERSION})")
else()
  message(STATUS "WebView2 SDK ${STELVANE_WEBVIEW2_VERSION} not restored: the Windows program has no web view")
endif()
