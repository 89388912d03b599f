# ulvex_add_module(NAME folder-name DEPS targets...)
# A static library of every .cpp file in src/<folder>. Adding a source file to
# the folder needs no edit here; re-run CMake (the glob is CONFIGURE_DEPENDS).
function(ulvex_add_module)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(ulvex_${ARG_NAME} STATIC ${sources})
  target_include_directories(ulvex_${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(ulvex_${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# ulvex_add_test_suite(NAME name DIR folder DEPS targets...)
# One GoogleTest executable of every *_test.cpp file in the folder. Every test
# runs with a harmless shutdown command; tests still set their own data folder.
# Each test carries the suite's name as its label (ctest -L service_tests).
function(ulvex_add_test_suite)
  cmake_parse_arguments(ARG "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ulvex_testsupport GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ULVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ULVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${ARG_NAME}
      TIMEOUT 300
      ENVIRONMENT "ULVEXBACKUP_SHUTDOWN_COMMAND=true;ULVEXBACKUP_SERVICE_BACKEND=supervisor")
endfunction()
