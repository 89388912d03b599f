# The end-to-end tests run the real service program and the status tool.
if(TARGET service_tests)
  foreach(program UlvexBackupService ulvexstatus)
    if(TARGET ${program})
      add_dependencies(service_tests ${program})
    endif()
  endforeach()
endif()
