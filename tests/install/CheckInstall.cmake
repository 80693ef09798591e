cmake_minimum_required(VERSION 3.22)

# Runs `cmake --install BUILD --prefix <STAGE>/prefix` (MODE presets: the preset component only;
# full: everything; strip: everything with --strip) and checks the tree. DESTDIR points into the
# stage as well, so a destination that ignores the prefix lands inside the stage, where it is seen,
# and never on the machine itself.
set(destdir "${STAGE}/destdir")
set(prefix "${STAGE}/prefix")
file(REMOVE_RECURSE "${STAGE}")

set(options --prefix "${prefix}")
if(MODE STREQUAL "presets")
    list(APPEND options --component presets)
elseif(MODE STREQUAL "strip")
    list(APPEND options --strip)
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${destdir}"
            "${CMAKE_COMMAND}" --install "${BUILD}" ${options}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${options} failed: ${result}\n${output}")
endif()

# The preset folder the plug-in was built to look in, moved from the configured prefix to this
# one; a folder configured outside the prefix keeps its absolute place.
set(presetFolder "${ROOT}Quillwave/Vesperine v2/Presets")
cmake_path(IS_PREFIX CONFIGURED_PREFIX "${presetFolder}" NORMALIZE presetsBelowPrefix)
if(presetsBelowPrefix)
    cmake_path(RELATIVE_PATH presetFolder BASE_DIRECTORY "${CONFIGURED_PREFIX}")
    set(presetFolder "${prefix}/${presetFolder}")
endif()

# Every file below the stage, as absolute paths of the machine it is installed for.
set(expected "${presetFolder}/Factory/Default.qw")
if(NOT MODE STREQUAL "presets")
    set(vst3 "${prefix}/lib/vst3/Vesperine v2.vst3/Contents/${ARCH}-linux/Vesperine v2.so")
    set(lv2 "${prefix}/lib/lv2/Vesperine v2.lv2/libVesperine v2.so")
    set(standalone "${prefix}/bin/Vesperine v2")
    list(APPEND expected "${vst3}" "${lv2}" "${standalone}"
        "${prefix}/lib/vst3/Vesperine v2.vst3/Contents/Resources/B612-copyright"
        "${prefix}/lib/lv2/Vesperine v2.lv2/B612-copyright"
        "${prefix}/lib/lv2/Vesperine v2.lv2/dsp.ttl"
        "${prefix}/lib/lv2/Vesperine v2.lv2/manifest.ttl"
        "${prefix}/lib/lv2/Vesperine v2.lv2/ui.ttl"
        "${prefix}/share/doc/Vesperine/B612-copyright")
endif()
list(SORT expected)

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${destdir}" "${destdir}/*")
list(TRANSFORM installed PREPEND "/")
list(SORT installed)
if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " installedLines "${installed}")
    string(REPLACE ";" "\n  " expectedLines "${expected}")
    message(FATAL_ERROR "installed:\n  ${installedLines}\nexpected:\n  ${expectedLines}")
endif()

file(SHA256 "${destdir}${presetFolder}/Factory/Default.qw" installedPreset)
file(SHA256 "${SOURCE_PRESET}" committedPreset)
if(NOT installedPreset STREQUAL committedPreset)
    message(FATAL_ERROR "the installed Default.qw differs from ${SOURCE_PRESET}")
endif()
if(NOT IS_DIRECTORY "${destdir}${presetFolder}/User")
    message(FATAL_ERROR "no User folder in ${presetFolder}")
endif()
file(GLOB userFiles "${destdir}${presetFolder}/User/*")
if(userFiles)
    message(FATAL_ERROR "the User folder is not empty: ${userFiles}")
endif()

if(MODE STREQUAL "presets")
    file(REMOVE_RECURSE "${STAGE}")
    return()
endif()

# The LV2 description names the binary that lies beside it.
set(lv2Folder "${destdir}${prefix}/lib/lv2/Vesperine v2.lv2")
file(STRINGS "${lv2Folder}/manifest.ttl" binaries REGEX "lv2:binary <[^>]+>")
if(NOT binaries)
    message(FATAL_ERROR "manifest.ttl names no binary")
endif()
foreach(line IN LISTS binaries)
    string(REGEX REPLACE ".*lv2:binary <([^>]+)>.*" "\\1" binary "${line}")
    string(REPLACE "%20" " " binary "${binary}")
    if(NOT EXISTS "${lv2Folder}/${binary}")
        message(FATAL_ERROR "manifest.ttl names the binary '${binary}', which is not installed")
    endif()
endforeach()

# An installed binary has a symbol table unless stripped; stripped it is also smaller than built.
foreach(kind IN ITEMS VST3 LV2 STANDALONE)
    string(TOLOWER "${kind}" name)
    set(binary "${destdir}${${name}}")
    execute_process(COMMAND "${READELF}" -S -W "${binary}"
        RESULT_VARIABLE result OUTPUT_VARIABLE sections ERROR_VARIABLE sections)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "readelf cannot read ${binary}: ${sections}")
    endif()
    file(SIZE "${binary}" installedSize)
    file(SIZE "${BUILT_${kind}}" builtSize)
    if(MODE STREQUAL "strip")
        if(sections MATCHES "\\.symtab")
            message(FATAL_ERROR "--strip left the symbol table in ${binary}")
        endif()
        if(NOT installedSize LESS builtSize)
            message(FATAL_ERROR "stripped ${binary} (${installedSize} bytes) is not smaller than "
                "the built one (${builtSize} bytes)")
        endif()
    elseif(NOT sections MATCHES "\\.symtab")
        message(FATAL_ERROR "the unstripped install of ${binary} has no symbol table")
    endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
