if(TARGET tools_tests AND TARGET ulvexarc)
  add_dependencies(tools_tests ulvexarc)
endif()
