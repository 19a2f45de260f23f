# The layers' include rules, checked over the sources: run by CTest as layers.includes.
#   cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
# The build refuses most forbidden includes by itself (each target sees only the include roots of
# the layers it may use). This catches what the roots cannot: a path that climbs out of its
# folder ("../"), a source file left directly in platform/, and a circle of files in platform/
# (a file and its header count as one unit, as do a header and its per-OS halves).

# <layer>:<layers it may include, its own first>; helper/ and tools/ include their own headers
# by file name alone.
cmake_policy(VERSION 3.25)

set(rules
    "gif:gif"
    "platform/sys:platform/sys"
    "platform/proc:platform/proc"
    "platform/playback:platform/playback,gif,platform/sys"
    "platform/export:platform/export,platform/sys"
    "platform/frames:platform/frames,gif,platform/playback"
    "platform/core:platform/core,platform/sys,platform/proc"
    "platform/graphics:platform/graphics,platform/core,platform/playback,platform/frames,\
platform/export,gif,platform/sys"
    "platform/vcl:platform/vcl,platform/graphics,platform/core"
    "ui:ui,platform/vcl,platform/graphics,platform/core"
    "view:view,ui,platform/vcl,platform/graphics,platform/core"
    "shell:shell,ui,platform/vcl,platform/graphics,platform/core"
    "app:app,ui,view,shell,platform/vcl,platform/graphics,platform/core"
    "helper:helper"
    "tools:tools,gif,platform/sys,platform/playback,platform/export,platform/frames")
set(layers gif platform/sys platform/proc platform/playback platform/export platform/frames
    platform/core
    platform/graphics platform/vcl ui view shell app helper tools)

set(found "")
foreach(rule ${rules})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 layer)
    list(GET parts 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    set(forbidden ${layers})
    list(REMOVE_ITEM forbidden ${allowed})
    list(JOIN forbidden "|" forbidden_pattern)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
    foreach(source ${sources})
        file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
        file(STRINGS ${source} crossing
             REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${forbidden_pattern})/")
        if(climbing OR crossing)
            file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
            list(APPEND found "${name}: ${climbing}${crossing}")
        endif()
    endforeach()
endforeach()

# Every source of platform/ lives in the folder of its library.
file(GLOB loose ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
foreach(source ${loose})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    list(APPEND found "${name}: a source directly in platform/, in no library")
endforeach()

# No circles in platform/: the unit of a file is its path without the extension and without an
# OS suffix, and a unit reaches the units whose headers it includes.
file(GLOB_RECURSE platform_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/platform/*.cpp
     ${SOURCE_DIR}/platform/*.h)
set(units "")
foreach(source ${platform_sources})
    string(REGEX REPLACE "(_linux|_windows)?\\.(cpp|h)$" "" unit "${source}")
    list(APPEND units ${unit})
    file(STRINGS ${SOURCE_DIR}/${source} includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/[^\"]+\\.h\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[^\"]*\"(platform/[^\"]+)\\.h\".*$" "\\1" target "${line}")
        if(NOT target STREQUAL unit)
            list(APPEND "edges_${unit}" ${target})
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES units)
foreach(unit ${units})
    set(reach ${edges_${unit}})
    set(index 0)
    list(LENGTH reach count)
    while(index LESS count)
        list(GET reach ${index} next)
        foreach(further ${edges_${next}})
            if(NOT further IN_LIST reach)
                list(APPEND reach ${further})
            endif()
        endforeach()
        math(EXPR index "${index} + 1")
        list(LENGTH reach count)
    endwhile()
    if(unit IN_LIST reach)
        list(APPEND found "${unit}: reaches itself again through its includes")
    endif()
endforeach()

if(found)
    list(JOIN found "\n" text)
    message(FATAL_ERROR "Includes a layer may not make (see docs/ARCHITECTURE.md, Layers):\n"
                        "${text}")
endif()
message(STATUS "Every include keeps to the layers' rules, and platform/ has no circle")
