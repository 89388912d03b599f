# The desktop program's tests: one QTest program per file, run offscreen.
if(TARGET ulvex_desktop)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB desktop_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
  foreach(source ${desktop_test_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(desktop_${name} ${source})
    set_target_properties(desktop_${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(desktop_${name} PRIVATE ulvex_desktop ulvex_testsupport Qt6::Test)
    target_include_directories(desktop_${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    # The tests run the real programs beside them.
    foreach(program ulvexbackup UlvexBackupService)
      if(TARGET ${program})
        add_dependencies(desktop_${name} ${program})
      endif()
    endforeach()
    add_test(NAME desktop.${name} COMMAND desktop_${name})
    set_tests_properties(desktop.${name} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ULVEXBACKUP_SHUTDOWN_COMMAND=true;ULVEXBACKUP_SERVICE_BACKEND=supervisor")
  endforeach()
endif()

# The help screen and the RTF reader: their own QTest programs.
if(TARGET ulvex_help)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/help ${CMAKE_BINARY_DIR}/tests/desktop/help)
endif()
