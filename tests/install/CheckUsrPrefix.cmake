cmake_minimum_required(VERSION 3.22)

# Configures the project afresh with the install prefix /usr (where GNUInstallDirs names the
# multiarch folder lib/x86_64-linux-gnu as the library folder on Debian) and checks the folders its
# install step writes into: the bundles go where VST3 and LV2 hosts look, lib/vst3 and lib/lv2
# below the prefix, and the preset tree to the folder the plug-in is built to look in, /usr/share.
# Nothing is built or installed.
file(REMOVE_RECURSE "${STAGE}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${STAGE}" -G "${GENERATOR}"
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
            -DVESPERINE_BUILD_TESTS=OFF -DVESPERINE_BUILD_BENCHMARKS=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with the prefix /usr failed: ${result}\n${output}")
endif()

file(STRINGS "${STAGE}/CMakeCache.txt" root REGEX "^VESPERINE_COMMON_FILES_ROOT:")
if(NOT root STREQUAL "VESPERINE_COMMON_FILES_ROOT:STRING=/usr/share/")
    message(FATAL_ERROR "the preset folder's root for the prefix /usr is ${root}")
endif()

file(GLOB_RECURSE scripts "${STAGE}/cmake_install.cmake")
set(destinations "")
foreach(script IN LISTS scripts)
    file(STRINGS "${script}" lines REGEX "file\\(INSTALL DESTINATION ")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*file\\(INSTALL DESTINATION \"([^\"]*)\".*" "\\1" folder "${line}")
        list(APPEND destinations "${folder}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES destinations)
list(SORT destinations)

set(expected
    "\${CMAKE_INSTALL_PREFIX}/bin"
    "\${CMAKE_INSTALL_PREFIX}/lib/lv2/Vesperine v2.lv2"
    "\${CMAKE_INSTALL_PREFIX}/lib/vst3/Vesperine v2.vst3/Contents/Resources"
    "\${CMAKE_INSTALL_PREFIX}/lib/vst3/Vesperine v2.vst3/Contents/${ARCH}-linux"
    "\${CMAKE_INSTALL_PREFIX}/share/Quillwave/Vesperine v2/Presets/Factory"
    "\${CMAKE_INSTALL_PREFIX}/share/Quillwave/Vesperine v2/Presets/User"
    "\${CMAKE_INSTALL_PREFIX}/share/doc/Vesperine")
list(SORT expected)
if(NOT destinations STREQUAL expected)
    string(REPLACE ";" "\n  " destinationLines "${destinations}")
    string(REPLACE ";" "\n  " expectedLines "${expected}")
    message(FATAL_ERROR "install destinations for the prefix /usr:\n  ${destinationLines}\n"
        "expected:\n  ${expectedLines}")
endif()
file(REMOVE_RECURSE "${STAGE}")
