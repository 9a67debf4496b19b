# Fixtures of the update tests: a harmless stand-in program, signed at build time by certificates
# made for the build (scripts in this folder), and the test root that the tests trust while
# they run. The update test programs find them through QB_UPDATE_FIXTURES.
set(UPDATE_FIXTURES_DIR ${CMAKE_BINARY_DIR}/update_fixtures)
set(UPDATE_FIXTURE_FILES ${UPDATE_FIXTURES_DIR}/test_root.cer ${UPDATE_FIXTURES_DIR}/unsigned.exe
    ${UPDATE_FIXTURES_DIR}/signed_publisher.exe ${UPDATE_FIXTURES_DIR}/signed_other.exe
    ${UPDATE_FIXTURES_DIR}/signed_untrusted.exe)

add_executable(update_stand_in WIN32 ${CMAKE_CURRENT_LIST_DIR}/stand_in_program.cpp)
target_link_options(update_stand_in PRIVATE -municode -mwindows ${STATIC_RUNTIME})

add_custom_command(
  OUTPUT ${UPDATE_FIXTURE_FILES}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.sh $<TARGET_FILE:update_stand_in>
          ${UPDATE_FIXTURES_DIR}
  DEPENDS update_stand_in ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.sh
  COMMENT "Signing the update test fixtures")
add_custom_target(update_fixtures DEPENDS ${UPDATE_FIXTURE_FILES})

file(GLOB UPDATE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/update_*_test.cpp)
foreach(source ${UPDATE_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_dependencies(win_${name} update_fixtures)
  set_property(TEST win.${name} APPEND PROPERTY ENVIRONMENT
               "QB_UPDATE_FIXTURES=${UPDATE_FIXTURES_DIR}")
endforeach()
