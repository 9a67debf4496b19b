# The release as a user gets it (tests/release/release_test.sh): two release builds of HEAD compared
# byte for byte, and the unpacked zip run in a fresh Wine prefix by a small driver program.
add_executable(release_driver ${CMAKE_CURRENT_LIST_DIR}/release_driver.cpp)
target_link_options(release_driver PRIVATE -municode ${STATIC_RUNTIME})
add_test(NAME release.release_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release_test.sh $<TARGET_FILE:release_driver>)
set_tests_properties(release.release_test PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77)

# The help page that the zip carries and the publishing tool puts on the site, checked against the
# window's own toolbar, menus and keys.
set_property(TEST gui.help_page_test APPEND PROPERTY ENVIRONMENT
             "QB_HELP_PAGE=${CMAKE_SOURCE_DIR}/docs/help/quillbay.htm")
