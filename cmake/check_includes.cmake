# The layers' include rules, checked over the sources: run by CTest as layers.includes.
#   cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
# The build refuses most forbidden includes by itself (each target sees only the include roots of
# the layers it may use). This catches what the roots cannot: a path that climbs out of its
# folder ("../"), and a layer whose root a target sees only because another layer's public
# headers need it (gif/ reaches the window code through platform/gif_image.h).

# <layer>:<layers it may include, its own first>; helper/ and tools/ include their own headers
# by file name alone. tools/ reaches platform/ only through zoetrel_files (regular_file.h, no Qt):
# the only part of platform/ it links.
set(rules
    "gif:gif"
    "platform:platform,gif"
    "ui:ui,platform"
    "view:view,ui,platform"
    "shell:shell,ui,platform"
    "app:app,ui,view,shell,platform"
    "helper:helper"
    "tools:tools,gif,platform")
set(layers gif platform ui view shell app helper tools)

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
if(found)
    list(JOIN found "\n" text)
    message(FATAL_ERROR "Includes a layer may not make (see docs/ARCHITECTURE.md, Layers):\n"
                        "${text}")
endif()
message(STATUS "Every include keeps to the layers' rules")
