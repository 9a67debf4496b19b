# Fixtures of the update tests: harmless stand-in programs with version resources, signed at
# build time by certificates made for the build (scripts in this folder), the test root that the
# tests trust while they run, and an update published by tools/publish_update.py. The update test
# programs find them through QB_UPDATE_FIXTURES.
set(UPDATE_FIXTURES_DIR ${CMAKE_BINARY_DIR}/update_fixtures)
set(UPDATE_FIXTURE_FILES
    ${UPDATE_FIXTURES_DIR}/test_root.cer ${UPDATE_FIXTURES_DIR}/unsigned.exe
    ${UPDATE_FIXTURES_DIR}/signed_publisher.exe ${UPDATE_FIXTURES_DIR}/signed_other.exe
    ${UPDATE_FIXTURES_DIR}/signed_same_name.exe ${UPDATE_FIXTURES_DIR}/publisher.pin
    ${UPDATE_FIXTURES_DIR}/other.pin
    ${UPDATE_FIXTURES_DIR}/signed_untrusted.exe ${UPDATE_FIXTURES_DIR}/signed_older.exe
    ${UPDATE_FIXTURES_DIR}/signed_same.exe ${UPDATE_FIXTURES_DIR}/signed_foreign.exe
    ${UPDATE_FIXTURES_DIR}/unsigned_older.exe ${UPDATE_FIXTURES_DIR}/signed_revoked.exe
    ${UPDATE_FIXTURES_DIR}/signed_unchecked.exe ${UPDATE_FIXTURES_DIR}/revoked.pin
    ${UPDATE_FIXTURES_DIR}/unchecked.pin ${UPDATE_FIXTURES_DIR}/root.crl
    ${UPDATE_FIXTURES_DIR}/revocation_address
    ${UPDATE_FIXTURES_DIR}/published/files/quillbay.ver
    ${UPDATE_FIXTURES_DIR}/published/files/quillbay.new)

# stand_in(TARGET VERSION TEXT [OTHER_PRODUCT])
function(stand_in target version text)
  add_executable(${target} WIN32 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stand_in_program.cpp
                                 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stand_in.rc)
  target_compile_definitions(${target} PRIVATE "STAND_IN_VERSION=${version}"
                                               "STAND_IN_VERSION_TEXT=${text}" ${ARGN})
  target_link_options(${target} PRIVATE -municode -mwindows ${STATIC_RUNTIME})
endfunction()
stand_in(update_stand_in 1,1,0,0 1.10)
stand_in(update_stand_in_older 1,0,8,0 1.08)
stand_in(update_stand_in_same 1,0,9,0 1.09)
stand_in(update_stand_in_foreign 1,1,0,0 1.10 STAND_IN_OTHER_PRODUCT)

add_custom_command(
  OUTPUT ${UPDATE_FIXTURE_FILES}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.sh $<TARGET_FILE:update_stand_in>
          $<TARGET_FILE:update_stand_in_older> $<TARGET_FILE:update_stand_in_same>
          $<TARGET_FILE:update_stand_in_foreign> ${UPDATE_FIXTURES_DIR}
  DEPENDS update_stand_in update_stand_in_older update_stand_in_same update_stand_in_foreign
          ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.sh ${CMAKE_SOURCE_DIR}/tools/publish_update.py
  COMMENT "Signing the update test fixtures")
add_custom_target(update_fixtures DEPENDS ${UPDATE_FIXTURE_FILES})

# A build made with the test publisher's key and a loopback update server, as scripts/release.sh
# makes one with the publisher's: the update values of tests/win/update_release_pin_test. The
# server's address is chosen at random for each build folder, so that another build's test run at
# the same time on this machine meets none of its connections.
if(NOT QB_PIN_TEST_HOST)
  string(RANDOM LENGTH 4 ALPHABET 0123456789 octets)
  string(SUBSTRING ${octets} 0 2 first)
  string(SUBSTRING ${octets} 2 2 second)
  math(EXPR first "${first} + 100")
  math(EXPR second "${second} + 100")
  set(QB_PIN_TEST_HOST 127.${first}.${second}.77 CACHE INTERNAL "")
endif()
set(PIN_TEST_SETTINGS ${UPDATE_FIXTURES_DIR}/release_pin/release_settings.cpp)
add_custom_command(
  OUTPUT ${PIN_TEST_SETTINGS}
  COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${UPDATE_FIXTURES_DIR}/release_pin -DHOST=${QB_PIN_TEST_HOST}
          "-DSIGNER=Quillbay Test Publisher" -DKEY_FILE=${UPDATE_FIXTURES_DIR}/publisher.pin
          -DHELP_URL=https://${QB_PIN_TEST_HOST}/sw/quillbay.htm
          -P ${CMAKE_SOURCE_DIR}/cmake/release_settings.cmake
  DEPENDS ${UPDATE_FIXTURES_DIR}/publisher.pin ${CMAKE_SOURCE_DIR}/cmake/release_settings.cmake
          ${CMAKE_SOURCE_DIR}/update/release_settings.cpp.in
  COMMENT "Update values of a build with the test publisher's key")
target_sources(win_update_release_pin_test PRIVATE ${PIN_TEST_SETTINGS})
set_property(TEST win.update_release_pin_test APPEND PROPERTY ENVIRONMENT
             "QB_PIN_TEST_HOST=${QB_PIN_TEST_HOST}")

# The DLL that the loading test plants beside the program under system DLLs' names.
add_library(planted_dll SHARED ${CMAKE_CURRENT_LIST_DIR}/planted_dll.c)
set_target_properties(planted_dll PROPERTIES PREFIX "")
target_link_options(planted_dll PRIVATE -static-libgcc)

file(GLOB UPDATE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/update_*_test.cpp)
foreach(source ${UPDATE_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_dependencies(win_${name} update_fixtures)
  set_property(TEST win.${name} APPEND PROPERTY ENVIRONMENT
               "QB_UPDATE_FIXTURES=${UPDATE_FIXTURES_DIR}")
  # Each trusts the test root for a while in the one root store of the Wine prefix; one test
  # program's removal must not end another's trust.
  set_property(TEST win.${name} PROPERTY RESOURCE_LOCK trusted_test_root)
endforeach()
add_dependencies(win_update_dll_loading_test planted_dll)
# Twice: with Wine's default load order, and with the DLLs beside the program preferred for every
# planted name the test does not leave out (see the test). Wine takes a process's DLL load order
# from the Unix environment it was started with, so the order is set here, for the test and the
# programs it starts.
set(NATIVE_FIRST_NAMES advapi32 combase comctl32 comdlg32 compstui crypt32 cryptnet gdi32 imm32
                       msimg32 ole32 rpcrt4 sechost shcore shell32 shlwapi ucrtbase user32 uxtheme
                       version win32u wininet winmm winspool wintrust ws2_32 zlib1)
string(REPLACE ";" "," NATIVE_FIRST_NAMES "${NATIVE_FIRST_NAMES}")
add_test(NAME win.update_dll_loading_test_native_first COMMAND win_update_dll_loading_test)
foreach(test win.update_dll_loading_test win.update_dll_loading_test_native_first)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QB_PLANTED_DLL=$<TARGET_FILE:planted_dll>"
               "QB_PROGRAM=$<TARGET_FILE:quillbay>" "QB_UPDATE_FIXTURES=${UPDATE_FIXTURES_DIR}")
  set_property(TEST ${test} PROPERTY RESOURCE_LOCK trusted_test_root)
  set_property(TEST ${test} PROPERTY TIMEOUT 600)
endforeach()
set_property(TEST win.update_dll_loading_test_native_first APPEND PROPERTY ENVIRONMENT
             "QB_NATIVE_FIRST=1" "WINEDLLOVERRIDES=${NATIVE_FIRST_NAMES}=n,b\\;mscoree,mshtml=")

# The publishing tool itself, on the stand-ins (a host program: no emulator).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME tools.publish_update_test
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/publish_update_test.py)
set_tests_properties(tools.publish_update_test PROPERTIES ENVIRONMENT
  "QB_STAND_IN=$<TARGET_FILE:update_stand_in>;QB_STAND_IN_FOREIGN=$<TARGET_FILE:update_stand_in_foreign>")
