# One step of the page build, run with `cmake -P`:
#   MODE=ci    install the locked npm packages into PAGE_DIR/node_modules, then write STAMP
#   MODE=build type-check the page and bundle it into OUT_DIR, then write STAMP
#   MODE=test  run the page tests
# Every build folder of the tree shares PAGE_DIR/node_modules, so the steps take one lock:
# otherwise an `npm ci` from one build folder could pull the packages away under a bundle or
# test run from another.

foreach(var MODE PAGE_DIR NODE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page-step.cmake needs -D${var}=...")
  endif()
endforeach()

file(LOCK "${PAGE_DIR}/.page-build.lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE lock_result)
if(NOT lock_result STREQUAL "0")
  message(FATAL_ERROR "cannot lock the page folder: ${lock_result}")
endif()

function(run_in_page_dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${PAGE_DIR}" RESULT_VARIABLE result)
  if(NOT result STREQUAL "0")
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "page step failed (${result}): ${shown}")
  endif()
endfunction()

set(bin "${PAGE_DIR}/node_modules")
if(MODE STREQUAL "ci")
  # Another build folder may have installed this very lock file while we waited for the lock.
  if(EXISTS "${STAMP}" AND NOT "${PAGE_DIR}/package-lock.json" IS_NEWER_THAN "${STAMP}")
    return()
  endif()
  run_in_page_dir("${NPM}" ci --no-audit --no-fund)
  file(TOUCH "${STAMP}")
elseif(MODE STREQUAL "build")
  run_in_page_dir("${NODE}" "${bin}/typescript/bin/tsc" -p .)
  run_in_page_dir("${NODE}" "${bin}/vite/bin/vite.js" build --logLevel warn --outDir "${OUT_DIR}" --emptyOutDir)
  file(TOUCH "${STAMP}")
elseif(MODE STREQUAL "test")
  run_in_page_dir("${NODE}" "${bin}/vitest/vitest.mjs" run)
else()
  message(FATAL_ERROR "unknown page step ${MODE}")
endif()
