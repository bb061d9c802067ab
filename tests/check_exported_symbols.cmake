# SPDX-License-Identifier: MIT
# Compares the dynamic symbols a shared library exports with a list of expected
# symbols, and fails on every exported symbol that is not listed and every listed
# symbol that is not exported.
#
#   cmake -DNM=<nm> -DLIBRARY=<shared library> -DEXPECTED=<list file> -DARCH_BITS=<32|64>
#         -P check_exported_symbols.cmake
#
# Symbols are compared demangled. The list file holds one symbol per line; blank
# lines and text from '#' to the end of a line are ignored. A line may start with
# the tag "(arch-bits=32) " or "(arch-bits=64) ", as in a Debian symbols file: its
# symbol is expected only where the library's word size, ARCH_BITS, is that.

foreach(variable NM LIBRARY EXPECTED ARCH_BITS)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "check_exported_symbols: ${variable} is not set")
    endif()
endforeach()

# Square brackets (as in "[abi:cxx11]") and semicolons would take part in CMake's
# list splitting; they are swapped for placeholders while lines are lists.
function(split_lines text out)
    string(REPLACE "[" "<LSQB>" text "${text}")
    string(REPLACE "]" "<RSQB>" text "${text}")
    string(REPLACE ";" "<SEMI>" text "${text}")
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(restore_line line out)
    string(REPLACE "<LSQB>" "[" line "${line}")
    string(REPLACE "<RSQB>" "]" line "${line}")
    string(REPLACE "<SEMI>" ";" line "${line}")
    set(${out} "${line}" PARENT_SCOPE)
endfunction()

execute_process(
    COMMAND "${NM}" -D --defined-only -C "${LIBRARY}"
    OUTPUT_VARIABLE nm_output
    ERROR_VARIABLE nm_error
    RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "check_exported_symbols: ${NM} failed on ${LIBRARY} (${nm_result}): ${nm_error}")
endif()

# Each line is "[address] kind name"; the address column is absent for some kinds
# and its width depends on the target. A version suffix ("@VERS", "@@VERS") is not
# part of the name. Constructors and destructors come in several variants that
# demangle alike, so names are made unique.
set(exported "")
split_lines("${nm_output}" nm_lines)
foreach(line IN LISTS nm_lines)
    if(line MATCHES "^([0-9A-Fa-f]+[ \t]+)?[A-Za-z?][ \t]+(.+)$")
        set(name "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "@@?[A-Za-z0-9_.]+$" "" name "${name}")
        string(STRIP "${name}" name)
        list(APPEND exported "${name}")
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "check_exported_symbols: cannot read nm line: ${line}")
    endif()
endforeach()
list(REMOVE_DUPLICATES exported)
if(exported STREQUAL "")
    message(FATAL_ERROR "check_exported_symbols: ${LIBRARY} exports nothing")
endif()

file(READ "${EXPECTED}" expected_text)
set(expected "")
split_lines("${expected_text}" expected_lines)
foreach(line IN LISTS expected_lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^\\(arch-bits=(32|64)\\)[ \t]*(.+)$")
        if(CMAKE_MATCH_1 STREQUAL ARCH_BITS)
            list(APPEND expected "${CMAKE_MATCH_2}")
        endif()
    elseif(line MATCHES "^\\(")
        restore_line("${line}" line)
        message(FATAL_ERROR "check_exported_symbols: ${EXPECTED}: a tag other than (arch-bits=32) or "
            "(arch-bits=64): ${line}")
    elseif(NOT line STREQUAL "")
        list(APPEND expected "${line}")
    endif()
endforeach()
list(REMOVE_DUPLICATES expected)

set(unexpected ${exported})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})

set(report "")
foreach(name IN LISTS unexpected)
    restore_line("${name}" name)
    string(APPEND report "\n  exported but not listed: ${name}")
endforeach()
foreach(name IN LISTS missing)
    restore_line("${name}" name)
    string(APPEND report "\n  listed but not exported: ${name}")
endforeach()
if(NOT report STREQUAL "")
    message(FATAL_ERROR "${LIBRARY} does not export what ${EXPECTED} lists:${report}")
endif()

list(LENGTH exported count)
message(STATUS "${count} exported symbols, all listed")
