# The Windows program (mingw-w64) and its tests, which run under Wine through CMake's
# cross-compiling emulator; the GUI tests also need an X display (scripts/test.sh provides one).
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-Wall -Wextra)
# No DLL is loaded from the program's folder, where a downloaded program usually sits beside
# whatever else was downloaded. Before the program's entry runs, the system resolves only the
# static imports, and the DLLs those import in turn, searching the program's folder first: so the
# program imports only kernel32 and the C runtime (msvcrt), which every process has loaded before
# its own imports are looked at, and delay-loads every other DLL it uses. The first call into one
# loads it, after the entry has restricted the DLL search to the system folder (app/dll_search.h).
# Each delay-import library is made from the toolchain's import library of the DLL, with every
# function it names (cmake/delay_import_def.cmake). comctl32 still comes from the side-by-side
# store in its version 6, which the manifest asks for: a load goes through the process's
# activation context before any folder is searched.
set(DELAY_LOADED_DLLS advapi32 comctl32 comdlg32 crypt32 gdi32 ole32 shell32 shlwapi user32 version
                      wininet winmm wintrust ws2_32)
if(NOT CMAKE_DLLTOOL)
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "dlltool" QB_DLLTOOL_GUESS "${CMAKE_CXX_COMPILER}")
  find_program(CMAKE_DLLTOOL NAMES ${QB_DLLTOOL_GUESS} x86_64-w64-mingw32-dlltool dlltool REQUIRED)
endif()
if(NOT CMAKE_NM)
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "nm" QB_NM_GUESS "${CMAKE_CXX_COMPILER}")
  find_program(CMAKE_NM NAMES ${QB_NM_GUESS} x86_64-w64-mingw32-nm nm REQUIRED)
endif()
set(DELAY_IMPORT_LIBRARIES)
foreach(dll ${DELAY_LOADED_DLLS})
  find_library(QB_IMPORT_LIBRARY_${dll} NAMES lib${dll}.a REQUIRED)
  set(def ${CMAKE_BINARY_DIR}/delay_imports/${dll}.def)
  set(library ${CMAKE_BINARY_DIR}/delay_imports/lib${dll}_delay.a)
  add_custom_command(OUTPUT ${library}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay_imports
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM}
                             -DIMPORT_LIBRARY=${QB_IMPORT_LIBRARY_${dll}} -DDLL=${dll}.dll
                             -DOUTPUT=${def} -P ${CMAKE_SOURCE_DIR}/cmake/delay_import_def.cmake
                     COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${library}
                     DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delay_import_def.cmake
                             ${QB_IMPORT_LIBRARY_${dll}}
                     COMMENT "Delay-import library of ${dll}")
  list(APPEND DELAY_IMPORT_LIBRARIES ${library})
endforeach()
add_custom_target(delay_import_libraries DEPENDS ${DELAY_IMPORT_LIBRARIES})
set(WINDOWS_LIBRARIES ${DELAY_IMPORT_LIBRARIES} delayimp uuid)
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine_run.sh)
# Reproducible programs: the same sources give the same bytes in any folder at any time. No link
# time in the PE header, no source or build folder in what the compiler writes (__FILE__).
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
add_link_options(-Wl,--no-insert-timestamp)

# The Win32 platform layer: as shipped (qb_platform), and with the test hooks (qb_platform_testable).
set(WIN32_PLATFORM_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/win32/file.cpp ${CMAKE_SOURCE_DIR}/platform/win32/copy_file.cpp
    ${CMAKE_SOURCE_DIR}/platform/io_error.cpp ${CMAKE_SOURCE_DIR}/platform/whole_file_write.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/ansi_text.cpp ${CMAKE_SOURCE_DIR}/platform/win32/disk_paths.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/folder_listing.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/file_replacement.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/opened_file.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/win32_error.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/named_turn.cpp
    ${CMAKE_SOURCE_DIR}/platform/win32/profile_file.cpp)
add_library(qb_platform STATIC ${WIN32_PLATFORM_SOURCES})
add_library(qb_platform_testable STATIC ${WIN32_PLATFORM_SOURCES}
                                        ${CMAKE_SOURCE_DIR}/platform/test_hooks.cpp)
target_compile_definitions(qb_platform_testable PUBLIC QB_TEST_HOOKS)

# Everything of the program but its entry point, so that the tests can run the real window code.
file(GLOB PROGRAM_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/state/*.cpp ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/commands/*.cpp
     ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/update/*.cpp)
list(REMOVE_ITEM PROGRAM_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp)
add_library(qb_program STATIC ${PROGRAM_SOURCES})
target_link_libraries(qb_program PUBLIC qb_database ${WINDOWS_LIBRARIES})
add_dependencies(qb_program delay_import_libraries)

# What this build's online update and help page are (cmake/release_settings.cmake); scripts/release.sh
# sets them for a release. A build without a key pin has no online update: it says so when asked.
set(QUILLBAY_UPDATE_HOST "updates.quillbay.example" CACHE STRING
    "the host name (or address) of the update server, asked at http://<host>/files/")
set(QUILLBAY_UPDATE_SIGNER "Quillbay Software" CACHE STRING
    "the subject name of the certificate an update must be signed with")
set(QUILLBAY_UPDATE_KEYS "" CACHE STRING
    "the pins of that certificate's key, ;-separated: the key in use, then the next one")
set(QUILLBAY_HELP_URL "https://www.quillbay.example/sw/quillbay.htm" CACHE STRING
    "the online help page's https address")
include(${CMAKE_SOURCE_DIR}/cmake/release_settings.cmake)
release_settings(${CMAKE_BINARY_DIR}/release_settings "${QUILLBAY_UPDATE_HOST}"
                 "${QUILLBAY_UPDATE_SIGNER}" "${QUILLBAY_UPDATE_KEYS}" "${QUILLBAY_HELP_URL}")
add_library(qb_release_settings STATIC ${CMAKE_BINARY_DIR}/release_settings/release_settings.cpp)

add_library(qb_resources OBJECT ${CMAKE_SOURCE_DIR}/resources/quillbay.rc)
# windres reports no dependencies: name the files the resource script pulls in.
file(GLOB RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*.ico)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/quillbay.rc PROPERTIES OBJECT_DEPENDS
                            "${RESOURCE_FILES};${CMAKE_SOURCE_DIR}/resources/quillbay.manifest")

add_executable(quillbay WIN32 ${CMAKE_SOURCE_DIR}/app/main.cpp $<TARGET_OBJECTS:qb_resources>)
target_link_libraries(quillbay qb_program qb_release_settings qb_database qb_platform
                      ${STATIC_RUNTIME})
target_link_options(quillbay PRIVATE -municode -mwindows)

add_executable(quillbay_dump ${CMAKE_SOURCE_DIR}/tools/quillbay_dump.cpp)
target_link_libraries(quillbay_dump qb_database qb_platform ${STATIC_RUNTIME})

add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(source ${UNIT_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(win_${name} ${source} ${UNIT_TEST_SUPPORT})
  target_link_libraries(win_${name} qb_database qb_platform_testable GTest::gtest_main
                        ${STATIC_RUNTIME})
  add_test(NAME wine.${name} COMMAND win_${name})
endforeach()

# The commands' tests with the fake host: the whole program's code, but no window. Those of
# tests/commands/windows run commands that still call the Windows file helpers.
file(GLOB WINDOWS_COMMAND_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/commands/windows/*_test.cpp)
foreach(source ${COMMAND_TEST_SOURCES} ${WINDOWS_COMMAND_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(cmd_${name} ${source} ${COMMAND_TEST_SUPPORT} ${UNIT_TEST_SUPPORT})
  target_link_libraries(cmd_${name} qb_program qb_database qb_platform_testable GTest::gtest_main
                        ${STATIC_RUNTIME})
  add_test(NAME wine.${name} COMMAND cmd_${name})
endforeach()

# The test programs run in parallel. Those that send keys need the keyboard focus and keep it: each
# runs on an X display of its own, where no other program's window takes the X input focus, and on
# a desktop of its own (tests/support/gui_harness.cpp), where no other program's window takes the
# foreground and with it the keys.
set(KEYBOARD_TESTS gui.dialogs_test gui.file_list_test gui.keyboard_test gui.main_window_test)

# The native helper that stops the real program at a file event (tests/support/file_events.h),
# built with the build machine's own compiler: it watches with inotify and kills with a signal.
find_program(QB_HOST_CXX NAMES c++ g++ REQUIRED)
set(AT_FILE_EVENT ${CMAKE_BINARY_DIR}/at_file_event)
add_custom_command(OUTPUT ${AT_FILE_EVENT}
                   COMMAND ${QB_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -o ${AT_FILE_EVENT}
                           ${CMAKE_SOURCE_DIR}/tests/support/linux/at_file_event.cpp
                   DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/linux/at_file_event.cpp
                   COMMENT "Native helper at_file_event")
add_custom_target(at_file_event_helper DEPENDS ${AT_FILE_EVENT})

# Tests of the Windows code (tests/win) and of the real window (tests/gui). Each file is one test
# program linked with the whole program, its resources and the shared test support.
file(GLOB WIN_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
foreach(kind win gui)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${kind}/*_test.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${kind}_${name} ${source} ${WIN_TEST_SUPPORT} $<TARGET_OBJECTS:qb_resources>)
    # The build's own update server and publisher, but in the test of a build made with a test
    # key (tests/win/update_fixtures/fixtures.cmake).
    set(settings qb_release_settings)
    if(${kind}_${name} STREQUAL win_update_release_pin_test)
      set(settings)
    endif()
    target_link_libraries(${kind}_${name} qb_program ${settings} qb_database qb_platform_testable
                          GTest::gtest_main ${STATIC_RUNTIME})
    add_dependencies(${kind}_${name} quillbay at_file_event_helper)
    if(${kind}.${name} STREQUAL gui.dialogs_test)
      # The dialogs on the smallest screen they are judged on, 1280 x 1024, where a report too
      # tall for it must still fit with its OK. Wine's screen is that of the prefix's first
      # display, so the test program has a prefix (at 96 DPI) and a display of its own.
      add_test(NAME ${kind}.${name}
               COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh
                       ${CMAKE_SOURCE_DIR}/tests/support/dpi_prefix.sh 96
                       ${CMAKE_BINARY_DIR}/wine-prefix-1280x1024 ${CMAKE_CROSSCOMPILING_EMULATOR}
                       $<TARGET_FILE:${kind}_${name}>)
    elseif(${kind}.${name} IN_LIST KEYBOARD_TESTS)
      add_test(NAME ${kind}.${name}
               COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh
                       ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${kind}_${name}>)
    else()
      add_test(NAME ${kind}.${name} COMMAND ${kind}_${name})
    endif()
    # Black-box tests find the built program here.
    set_tests_properties(${kind}.${name} PROPERTIES
                         ENVIRONMENT "QB_PROGRAM=$<TARGET_FILE:quillbay>;QB_AT_FILE_EVENT=${AT_FILE_EVENT}"
                         TIMEOUT 600)
    if(${kind}.${name} IN_LIST KEYBOARD_TESTS)
      set_property(TEST ${kind}.${name} APPEND PROPERTY ENVIRONMENT QB_OWN_DESKTOP=1)
    endif()
    if(${kind}.${name} STREQUAL gui.dialogs_test)
      set_property(TEST ${kind}.${name} APPEND PROPERTY ENVIRONMENT QB_SCREEN_SIZE=1280x1024)
    endif()
  endforeach()
endforeach()

# The window at 150% and 200%: the DPI test program again, each time in a prefix of its own whose
# screen has that DPI (the shared prefix stays at 96), on a display of its own large enough for a
# window of that DPI.
set_property(TEST gui.dpi_test APPEND PROPERTY ENVIRONMENT QB_EXPECT_DPI=96)
foreach(dpi_screen 144:2560x1440 192:3840x2160)
  string(REPLACE ":" ";" dpi_screen ${dpi_screen})
  list(GET dpi_screen 0 dpi)
  list(GET dpi_screen 1 screen)
  add_test(NAME gui.dpi_test_${dpi}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh
                   ${CMAKE_SOURCE_DIR}/tests/support/dpi_prefix.sh ${dpi}
                   ${CMAKE_BINARY_DIR}/wine-prefix-${dpi}dpi ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:gui_dpi_test>)
  set_tests_properties(gui.dpi_test_${dpi} PROPERTIES
                       ENVIRONMENT "QB_EXPECT_DPI=${dpi};QB_SCREEN_SIZE=${screen}" TIMEOUT 600)
endforeach()

# Wine's Recycle Bin is one trash folder for all: the tests that look for what they sent there,
# and take it out again, take turns with it.
foreach(test win.disk_files_test gui.database_commands_test gui.deleting_test gui.storing_test)
  set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK recycle_bin)
endforeach()

# Wine takes a process's time zone from TZ: the platform test checks the real conversion of file
# times and the clock to local time in a known zone, and the restore tests that a restored file
# gets its stored date back in winter and in summer.
foreach(test win.platform_file_test win.disk_files_test gui.restoring_test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TZ=Europe/Berlin)
endforeach()

# These tests trust the fixtures' test root in the prefix's one Root store while they run, and
# take it out again when they end: run side by side, one's removal fails another's signature check.
set_tests_properties(win.update_check_test win.update_install_test win.update_release_pin_test
                     win.update_signature_test
                     win.update_verification_test PROPERTIES RESOURCE_LOCK wine_root_store)

# The signed fixtures of the update tests.
include(${CMAKE_SOURCE_DIR}/tests/win/update_fixtures/fixtures.cmake)

# The seal of a file stored by the real program, against sha256sum of the file (a shell test:
# sha256sum is the build machine's).
add_test(NAME win.seal_sha256sum_test
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/seal_sha256sum_test.sh $<TARGET_FILE:quillbay>
                 $<TARGET_FILE:quillbay_dump>)
set_tests_properties(win.seal_sha256sum_test PROPERTIES TIMEOUT 600)

# The release zip, built twice and run.
include(${CMAKE_SOURCE_DIR}/tests/release/release.cmake)

# The driver of tests/bench/scale_many.sh: times the row commands in the real window. A benchmark,
# so it is built with everything but is no test.
add_executable(many_rows_bench ${CMAKE_SOURCE_DIR}/tests/bench/many_rows_bench.cpp
                               ${WIN_TEST_SUPPORT} $<TARGET_OBJECTS:qb_resources>)
target_link_libraries(many_rows_bench qb_program qb_release_settings qb_database qb_platform_testable
                      GTest::gtest_main psapi ${STATIC_RUNTIME})
# The driver of tests/bench/database_file_scale.sh: Back Up Database and Compact Database of a large
# database in the real window. A benchmark too.
add_executable(window_database_file_bench
               ${CMAKE_SOURCE_DIR}/tests/bench/window_database_file_bench.cpp ${WIN_TEST_SUPPORT}
               $<TARGET_OBJECTS:qb_resources>)
target_link_libraries(window_database_file_bench qb_program qb_release_settings qb_database
                      qb_platform_testable GTest::gtest_main ${STATIC_RUNTIME})
