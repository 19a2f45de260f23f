# The build without Qt (the Windows cross build, as Qt for Windows is not at hand, and the
# ThreadSanitizer build, as Qt is not built with it): the engine, platform's sys, proc and
# playback, gifinfo's engine part, the SetDefault helper, and their tests. The viewer needs Qt.
add_subdirectory(helper)
add_subdirectory(tools)
if(ZOETREL_BUILD_TESTS)
    # GoogleTest from Debian's source package, built with this build's compiler; find_package()
    # then finds it as if installed.
    include(FetchContent)
    FetchContent_Declare(GTest SOURCE_DIR /usr/src/googletest OVERRIDE_FIND_PACKAGE)
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    FetchContent_MakeAvailable(GTest)
    # The engine's differential test reads with Debian's giflib (none for Windows here).
    if(NOT WIN32)
        find_package(GIF REQUIRED)
    endif()

    enable_testing()
    add_subdirectory(tests/support)
    add_subdirectory(tests/gif)
    add_subdirectory(tests/sys)
    add_subdirectory(tests/proc)
    add_subdirectory(tests/playback)
    add_subdirectory(tests/windows)
endif()
