# Fails when a file of the engine includes anything but the engine's own headers and headers
# without a folder (the standard library's and the compiler's vector intrinsics). The engine's
# target has no path to the framework, so a framework include fails to compile there anyway; this
# also catches the ones in headers only other targets compile, and includes of the plug-in's
# higher layers, which point the dependencies the wrong way.
#   cmake -DENGINE=<engine folder> -P CheckEngineIncludes.cmake
file(GLOB files "${ENGINE}/*.h" "${ENGINE}/*.cpp")
if(NOT files)
    message(FATAL_ERROR "no engine sources in ${ENGINE}")
endif()
set(offending "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"engine/[A-Za-z0-9_]+\\.h\"|<[A-Za-z0-9_]+(\\.h)?>)")
            string(APPEND offending "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(offending)
    message(FATAL_ERROR "the engine includes more than itself and the standard library:${offending}")
endif()
