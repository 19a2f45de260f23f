# zoetrel_files: opening regular files without blocking; no Qt, so gifinfo and the build without
# Qt link it too.
if(WIN32)
    set(ZOETREL_FILES_OS regular_file_windows.cpp mapped_file_windows.cpp)
else()
    set(ZOETREL_FILES_OS regular_file_linux.cpp mapped_file_linux.cpp)
endif()
list(TRANSFORM ZOETREL_FILES_OS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(zoetrel_files STATIC ${CMAKE_CURRENT_LIST_DIR}/regular_file.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/regular_file.h
                                 ${CMAKE_CURRENT_LIST_DIR}/mapped_file.h ${ZOETREL_FILES_OS})
zoetrel_layer_root(zoetrel_files PUBLIC platform)
target_link_libraries(zoetrel_files PRIVATE zoetrel_warnings)
