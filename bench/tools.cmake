# The converter that gives the tool timings (tools.sh) their version 3 base.
# Not a bench_ program: run-all leaves it to the script.
if(TARGET userbase_tool)
  add_executable(v3_convert ${CMAKE_CURRENT_SOURCE_DIR}/v3_convert.cpp)
  target_link_libraries(v3_convert PRIVATE userbase_tool)
  target_include_directories(v3_convert PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
