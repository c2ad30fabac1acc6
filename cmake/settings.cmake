# Project-wide compile settings and one-line helpers for tests and fuzzers.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Werror)

if(WIN32)
    # Everything is linked statically: no libgcc or libstdc++ DLL sits beside our programs,
    # and subsystem version 4.0 lets Windows 95 and NT 4.0 load them.
    add_link_options(-static -static-libgcc -static-libstdc++
        -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0
        -Wl,--major-os-version,4 -Wl,--minor-os-version,0)
    add_compile_definitions(WIN32_LEAN_AND_MEAN STRICT)
else()
    if(CX_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
    if(CX_FUZZ)
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The shipped Win32 code is written against the Windows 95 / NT 4.0 API surface.
set(CX_PRODUCT_DEFINITIONS WINVER=0x0400 _WIN32_WINNT=0x0400 _WIN32_WINDOWS=0x0400)

# Test frameworks: Debian's GoogleTest for the native build, built from Debian's
# googletest sources for the Win32 test programs.
if(CX_WIN32_TESTS)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t gtest gtest_main gmock gmock_main)
        if(TARGET ${t})
            target_compile_options(${t} PRIVATE -Wno-error)
        endif()
    endforeach()
    set(CX_GTEST_LIBS gtest gtest_main)
elseif(NOT WIN32 AND NOT CX_FUZZ)
    find_package(GTest REQUIRED)
    set(CX_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

# cx_add_test(NAME src... LIBS lib...): one test program, one ctest entry. Win32 test programs
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, so one entry per program keeps the
# number of Wine starts small.
function(cx_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} ${CX_GTEST_LIBS})
    if(CX_WIN32_TESTS)
        # The bench's code page check (tests/robot), run before the program's tests.
        target_link_libraries(${name} PRIVATE $<TARGET_NAME_IF_EXISTS:cx_wine_checks>)
    endif()
    add_test(NAME ${name} COMMAND ${name})
endfunction()
