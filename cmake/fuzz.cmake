# The libFuzzer targets need clang; they are built in a separate clang build of
# the libraries (fuzz/CMakeLists.txt) and each one runs briefly as a CTest case.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${KORVANE_ROOT}/fuzz/*.cpp)
find_program(KORVANE_CLANGXX NAMES clang++ clang++-14)
find_program(KORVANE_CLANG NAMES clang clang-14)
set(KORVANE_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in CTest")
if(fuzz_sources AND KORVANE_CLANGXX AND KORVANE_CLANG)
  include(ExternalProject)
  ExternalProject_Add(korvane_fuzz
    SOURCE_DIR ${KORVANE_ROOT}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz-build
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KORVANE_CLANGXX} -DCMAKE_C_COMPILER=${KORVANE_CLANG}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  foreach(src ${fuzz_sources})
    get_filename_component(stem ${src} NAME_WE)
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${stem})
    add_test(NAME fuzz_${stem}
      COMMAND sh -c "rm -rf '${work}' && mkdir -p '${work}' '${KORVANE_ROOT}/fuzz/corpus/${stem}' && exec '${CMAKE_BINARY_DIR}/fuzz-build/fuzz_${stem}' -max_total_time=${KORVANE_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 '${work}' '${KORVANE_ROOT}/fuzz/corpus/${stem}'")
    set_tests_properties(fuzz_${stem} PROPERTIES TIMEOUT 300 LABELS fuzz ENVIRONMENT "${KORVANE_TEST_ENVIRONMENT}")
  endforeach()
elseif(fuzz_sources)
  message(STATUS "clang not found: fuzz targets are not built")
endif()
