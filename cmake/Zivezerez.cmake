# Build helpers shared by every layer: warnings, sanitizers, and one-line
# declarations for "a library of this layer", "a test", "a benchmark", "a fuzzer".

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Every executable exports its symbols: the translator modules it may load
# use the platform's code from it (platform/translation/CMakeLists.txt).
set(CMAKE_ENABLE_EXPORTS ON)

if(ZIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(ZIV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZIV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZIV_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings apply to our own code only, never to third-party headers.
function(ziv_warnings target)
  # Four-character message codes ('tick') are part of the platform's idiom.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-multichar)
endfunction()

# ziv_library(name [source...]): the static library of one layer. Subfolders
# add their sources with target_sources(name PRIVATE ...).
function(ziv_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  ziv_warnings(${name})
endfunction()

# ziv_test(NAME n SOURCES ... [LIBS ...] [TIMEOUT s] [THREADS] [LABELS ...]
#          [RESOURCE_LOCK name])
# A GoogleTest executable whose cases CTest runs one by one. THREADS marks
# tests worth running under ThreadSanitizer; the TSan build builds only those.
# RESOURCE_LOCK keeps CTest from running two cases that use the same thing
# (a file beside the test program, say) at the same time.
function(ziv_test)
  cmake_parse_arguments(T "THREADS" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ZIV_TSAN AND NOT T_THREADS)
    return()
  endif()
  if(ZIV_FUZZ)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  ziv_warnings(${T_NAME})
  # One variable only: gtest_discover_tests cannot pass a list through.
  # Sanitizer options are built into the binary (tests/support).
  # Tests draw on the headless display unless they choose a real one
  # themselves (the end-to-end tests set ZIV_DISPLAY before any window).
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ZIV_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output/${T_NAME}"
      ENVIRONMENT_MODIFICATION "ZIV_DISPLAY=set:headless")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# ziv_bench(NAME n SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(ziv_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  ziv_warnings(${B_NAME})
endfunction()

# ziv_fuzzer(NAME n SOURCES ... [LIBS ...] [CORPUS dir]): a libFuzzer target in
# the fuzz build. In the ordinary test build the same entry point is linked
# with a small driver that replays the seed corpus, so every seed stays a
# regression test.
function(ziv_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(ZIV_TSAN)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  ziv_warnings(${F_NAME})
  if(ZIV_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
    if(F_CORPUS)
      add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${F_CORPUS})
      set_tests_properties(${F_NAME}.replay PROPERTIES TIMEOUT 300 LABELS fuzz-replay)
    endif()
  endif()
endfunction()

if(ZIV_TESTS AND NOT ZIV_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZIV_BENCH)
  find_package(benchmark REQUIRED)
endif()
