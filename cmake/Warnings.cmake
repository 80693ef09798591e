# Warnings for the project's own code.

# The tree is kept free of GCC's warnings; other compilers warn about other things, so there the
# errors are opt-in.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(vesperine_errors_by_default ON)
else()
    set(vesperine_errors_by_default OFF)
endif()
option(VESPERINE_WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own sources"
    ${vesperine_errors_by_default})

# The warning set of the framework's recommended flags, for the targets that do not link the
# framework at all (the engine and its tests). -Wundef on top: a vector choice tested without its
# parentheses, or without the header that defines it, would otherwise quietly read as 0.
add_library(VesperineWarnings INTERFACE)
if(MSVC)
    target_compile_options(VesperineWarnings INTERFACE /W4)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(VesperineWarnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing
        -Wuninitialized -Wunused-parameter -Wconversion -Wsign-compare -Wsign-conversion
        -Wconditional-uninitialized -Wextra-semi -Wunreachable-code -Wcast-align
        -Wmissing-prototypes -Wswitch-enum -Wdeprecated -Wzero-as-null-pointer-constant
        -Woverloaded-virtual -Wreorder -Wundef)
else()
    target_compile_options(VesperineWarnings INTERFACE
        -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized -Wunused-parameter
        -Wsign-compare -Wsign-conversion -Wunreachable-code -Wcast-align
        -Wno-implicit-fallthrough -Wno-maybe-uninitialized -Wno-ignored-qualifiers -Wswitch-enum
        -Wredundant-decls -Wno-strict-overflow -Wshadow -Woverloaded-virtual -Wreorder
        -Wzero-as-null-pointer-constant -Wundef)
endif()

# Makes every warning an error in the target's own sources: the files below the project's source
# folder, apart from those generated in the build folder. A target built with juce_add_plugin or juce_add_console_app also compiles the
# framework's module sources (the modules hand them over as interface sources); those keep their
# warnings as warnings, since they are not ours to fix.
# The target's sources are collected once the whole project is read, so that the sources other
# folders add to it later are covered too.
function(vesperine_warnings_as_errors target)
    if(VESPERINE_WARNINGS_AS_ERRORS)
        # A deferred call reads its arguments only when it runs: the name goes in now.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
            CALL _vesperine_own_warnings_as_errors [[${target}]])")
    endif()
endfunction()

function(_vesperine_own_warnings_as_errors target)
    if(MSVC)
        set(flag /WX)
    else()
        set(flag -Werror)
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(own_sources "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
        if(in_tree AND NOT generated)
            list(APPEND own_sources "${source}")
        endif()
    endforeach()
    if(own_sources)
        set_property(SOURCE ${own_sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flag})
    endif()
endfunction()
