# The end-to-end tests run the real service program.
if(TARGET service_tests AND TARGET UlvexBackupService)
  add_dependencies(service_tests UlvexBackupService)
endif()
