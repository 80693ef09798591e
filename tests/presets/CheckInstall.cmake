# Installs the preset component into a staging folder and checks what lands below the preset
# folder: the committed factory default preset and an empty User folder.
file(REMOVE_RECURSE "${STAGE}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}"
            "${CMAKE_COMMAND}" --install "${BUILD}" --component presets
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(folder "${STAGE}${ROOT}Quillwave/Vesperine v2/Presets")
if(NOT EXISTS "${folder}/Factory/Default.qw")
    message(FATAL_ERROR "no factory default preset in ${folder}/Factory")
endif()
file(SHA256 "${folder}/Factory/Default.qw" installed)
file(SHA256 "${SOURCE}" committed)
if(NOT installed STREQUAL committed)
    message(FATAL_ERROR "the installed Default.qw differs from ${SOURCE}")
endif()
if(NOT IS_DIRECTORY "${folder}/User")
    message(FATAL_ERROR "no User folder in ${folder}")
endif()
file(GLOB userFiles "${folder}/User/*")
if(userFiles)
    message(FATAL_ERROR "the User folder is not empty: ${userFiles}")
endif()
file(GLOB factoryFiles "${folder}/Factory/*")
list(LENGTH factoryFiles factoryCount)
if(NOT factoryCount EQUAL 1)
    message(FATAL_ERROR "the Factory folder holds more than Default.qw: ${factoryFiles}")
endif()
file(REMOVE_RECURSE "${STAGE}")
