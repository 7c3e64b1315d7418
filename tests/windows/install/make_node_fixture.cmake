# Makes the Node.js release that the install downloads under Wine: the zip archive with node.exe
# (the simulated tool), npm.cmd and npx.cmd in its top folder, stored without compression for the
# simulated Expand-Archive, and SHASUMS256.txt listing it.
# Called with -DFAKE_TOOL=<node.exe to pack> -DZIP=<zip program> -DOUT_DIR=<folder>.
set(top node-v22.22.3-win-x64)
set(stage ${OUT_DIR}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${top}/node_modules/npm/bin)
file(COPY_FILE ${FAKE_TOOL} ${stage}/${top}/node.exe)
# The scripts pass no reference on, which Wine's cmd would expand twice; node.exe (found on the
# PATH that step 2 set) reads the wizard's items itself (tests/windows/install/script_items.hpp).
file(WRITE ${stage}/${top}/npm.cmd "@node.exe node_modules\\npm\\bin\\npm-cli.js\r\n")
file(WRITE ${stage}/${top}/npx.cmd "@node.exe node_modules\\npm\\bin\\npx-cli.js\r\n")
file(WRITE ${stage}/${top}/node_modules/npm/bin/npm-cli.js "")
file(WRITE ${stage}/${top}/node_modules/npm/bin/npx-cli.js "")
file(REMOVE ${OUT_DIR}/${top}.zip)
execute_process(COMMAND ${ZIP} -q -r -0 ${OUT_DIR}/${top}.zip ${top} WORKING_DIRECTORY ${stage}
                RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "zip failed: ${zipped}")
endif()
file(SHA256 ${OUT_DIR}/${top}.zip digest)
file(WRITE ${OUT_DIR}/SHASUMS256.txt
  "0000000000000000000000000000000000000000000000000000000000000000  node-v22.22.3-headers.tar.gz\n"
  "${digest}  ${top}.zip\n")
file(REMOVE_RECURSE ${stage})
