# The desktop program's Qt tests (QTest, offscreen).
if(TARGET ulvex_help)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/help ${CMAKE_BINARY_DIR}/tests/desktop/help)
endif()
