# The packager's settings, in one place: compiled into setup.exe and read by mkdist
# (through the generated product_settings.h), so that a change is made once.
#
# CX_ARCHIVE_PASSWORD: the password of the payload's traditional ZIP encryption, as C string
# escapes of the ANSI bytes. Keep it escaped: the tenth byte is 0xAE (the registered sign of
# code page 1252), which a UTF-8 file would store as two bytes.
set(CX_ARCHIVE_PASSWORD "Trademark\\xAE 2042-2049 Pewter Mill Studio, Ltd" CACHE STRING
    "Payload password, C-escaped ANSI bytes")
# CX_ARCHIVE_PASSWORD_ABSENT: ON builds a setup without any password (encrypted entries fail).
option(CX_ARCHIVE_PASSWORD_ABSENT "Build without an archive password" OFF)
# CX_INSTALL_KIND_CODE: the one letter that follows "/install" on the main program's command line.
set(CX_INSTALL_KIND_CODE "S" CACHE STRING "Install-kind letter passed to the main program")

string(LENGTH "${CX_INSTALL_KIND_CODE}" cx_kind_length)
if(NOT cx_kind_length EQUAL 1 OR NOT CX_INSTALL_KIND_CODE MATCHES "^[A-Za-z]$")
    message(FATAL_ERROR "CX_INSTALL_KIND_CODE must be one letter, not '${CX_INSTALL_KIND_CODE}'")
endif()
if(CX_ARCHIVE_PASSWORD_ABSENT)
    set(CX_ARCHIVE_PASSWORD_PRESENT 0)
else()
    set(CX_ARCHIVE_PASSWORD_PRESENT 1)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/product_settings.h.in
    ${CMAKE_BINARY_DIR}/generated/product_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR})
