# ulvexstatus: the status-link client of the service.
if(TARGET ulvex_common)
  add_executable(ulvexstatus
    ${CMAKE_CURRENT_LIST_DIR}/ulvexstatus/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ulvexstatus/service_control.cpp)
  target_link_libraries(ulvexstatus PRIVATE ulvex_common ulvex_platform)
  target_include_directories(ulvexstatus PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
