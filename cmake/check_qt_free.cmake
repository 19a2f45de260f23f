# The CTest test layers.qt_free: the libraries beneath the toolkit (platform/sys, proc, playback,
# export, frames) neither hold nor need a Qt symbol, and link no Qt library, directly or through
# another.
#   cmake -DNM=<nm> -DARCHIVES=<a.a>|<b.a>... -DLINKS=<file> -P check_qt_free.cmake
# LINKS names a file of "<target>: <library>" lines: every library each target links, as the
# build was configured (zoetrel_qt_free_test() in the top-level CMakeLists.txt writes it).

# A Qt name: one of its classes (QString, QObject, QArrayData) or its own routines (qt_assert).
set(qt_symbol "(^|[^A-Za-z0-9_])(Q[A-Z][A-Za-z0-9_]*|qt_[A-Za-z0-9_]+)")
# A Qt library: an imported target (Qt6::Core) or a file (libQt6Core.so).
set(qt_library "(^|[/: ])(Qt[0-9]*::|libQt[0-9])")

set(problems "")
string(REPLACE "|" ";" archives "${ARCHIVES}")
foreach(archive IN LISTS archives)
    execute_process(COMMAND ${NM} -C ${archive} OUTPUT_VARIABLE symbols
                    ERROR_VARIABLE error RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${archive}: ${error}")
    endif()
    # Demangled names hold brackets and semicolons: matched in the text, never split into a list.
    string(REGEX MATCHALL "[^\n]*${qt_symbol}[^\n]*" hits "${symbols}")
    if(hits)
        get_filename_component(name ${archive} NAME)
        string(APPEND problems "\n${name} holds or needs Qt symbols:\n${hits}")
    endif()
endforeach()

file(STRINGS ${LINKS} links)
foreach(line IN LISTS links)
    if(line MATCHES "${qt_library}")
        string(APPEND problems "\nlinks Qt: ${line}")
    endif()
endforeach()

if(problems)
    string(REPLACE ";" "\n" problems "${problems}")
    message(FATAL_ERROR "Qt below the toolkit:${problems}")
endif()
list(LENGTH archives count)
message(STATUS "${count} libraries without Qt")
