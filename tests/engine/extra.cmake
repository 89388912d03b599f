if(TARGET engine_tests)
  target_link_libraries(engine_tests PRIVATE ZLIB::ZLIB)
endif()
