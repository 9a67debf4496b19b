# Native Linux build: the portable core with POSIX platform code, its tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, the dump tool, the fuzz target and the benchmarks.
option(QB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(QB_BENCHMARKS "Build the benchmarks (use a Release build without sanitizers)" OFF)

if(QB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra)

# The POSIX platform layer: as shipped (qb_platform), and with the test hooks (qb_platform_testable).
set(POSIX_PLATFORM_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/posix/file.cpp ${CMAKE_SOURCE_DIR}/platform/posix/copy_file.cpp
    ${CMAKE_SOURCE_DIR}/platform/io_error.cpp ${CMAKE_SOURCE_DIR}/platform/whole_file_write.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/ansi_text.cpp ${CMAKE_SOURCE_DIR}/platform/posix/disk_paths.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/folder_listing.cpp
    ${CMAKE_SOURCE_DIR}/platform/posix/named_turn.cpp
    ${CMAKE_SOURCE_DIR}/platform/profile_text_file.cpp)
add_library(qb_platform STATIC ${POSIX_PLATFORM_SOURCES})
add_library(qb_platform_testable STATIC ${POSIX_PLATFORM_SOURCES}
                                        ${CMAKE_SOURCE_DIR}/platform/test_hooks.cpp)
target_compile_definitions(qb_platform_testable PUBLIC QB_TEST_HOOKS)

add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(source ${UNIT_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${UNIT_TEST_SUPPORT})
  target_link_libraries(${name} qb_database qb_platform_testable GTest::gtest_main)
  add_test(NAME native.${name} COMMAND ${name})
endforeach()

# The portable commands, run by their tests with the fake host.
add_library(qb_commands STATIC ${PORTABLE_COMMAND_SOURCES})
target_link_libraries(qb_commands qb_database)
foreach(source ${COMMAND_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${COMMAND_TEST_SUPPORT} ${UNIT_TEST_SUPPORT})
  target_link_libraries(${name} qb_commands qb_database qb_platform_testable GTest::gtest_main)
  add_test(NAME native.${name} COMMAND ${name})
endforeach()

add_executable(quillbay_dump ${CMAKE_SOURCE_DIR}/tools/quillbay_dump.cpp)
target_link_libraries(quillbay_dump qb_database qb_platform)

# The in-memory disk with the test hooks: no system calls, and power cuts that a test can strike
# at any change (with the native text conversion, which makes none either). The fuzz target and
# the power-cut tests run the engine on it.
add_library(qb_platform_memory STATIC ${CMAKE_SOURCE_DIR}/platform/memory/file.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/memory/copy_file.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/io_error.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/posix/ansi_text.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/memory/named_turn.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/profile_text_file.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/whole_file_write.cpp
                                      ${CMAKE_SOURCE_DIR}/platform/test_hooks.cpp)
target_compile_definitions(qb_platform_memory PUBLIC QB_TEST_HOOKS)

# The power-cut tests and the in-memory disk's own tests (native only: the Windows tests run on
# the real disk); the portable commands (the database backup's writer among them) run there with
# the fake host too.
file(GLOB POWER_CUT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/power_cut/*_test.cpp)
foreach(source ${POWER_CUT_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${UNIT_TEST_SUPPORT} ${COMMAND_TEST_SUPPORT})
  target_link_libraries(${name} qb_commands qb_database qb_platform_memory
                        GTest::gtest_main)
  add_test(NAME native.${name} COMMAND ${name})
endforeach()

# The fuzz target needs clang's libFuzzer. It runs the engine on the in-memory disk, so that it
# does many thousand runs a second.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The database sources are compiled into the target, so that the fuzzer sees which of their
  # branches an input reaches, and optimised, as fuzzing with sanitizers usually is.
  add_executable(database_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/database_fuzz.cpp ${DATABASE_SOURCES})
  target_compile_options(database_fuzz PRIVATE -fsanitize=fuzzer -O2)
  target_link_options(database_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(database_fuzz qb_platform_memory)
  # New inputs go to the first folder named, in the build tree; the committed corpus stays as it
  # is. Findings are written there too.
  set(FUZZ_WORK_DIR ${CMAKE_BINARY_DIR}/fuzz_work)
  file(MAKE_DIRECTORY ${FUZZ_WORK_DIR})
  add_test(NAME native.database_fuzz_corpus
           COMMAND database_fuzz -runs=20000 -max_len=8192 -artifact_prefix=${FUZZ_WORK_DIR}/
                   ${FUZZ_WORK_DIR} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
endif()

if(QB_BENCHMARKS)
  find_package(benchmark REQUIRED)
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*_bench.cpp)
  foreach(source ${BENCH_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} qb_database qb_platform benchmark::benchmark)
  endforeach()
  # Back Up Database's write is one of the portable writers.
  target_link_libraries(database_file_bench qb_portable_writers qb_platform)
endif()
