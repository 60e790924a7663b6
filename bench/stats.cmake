# The statistics pass over an 8192-record user file through the scripted
# console, against a plain read() of the same file.
if(TARGET editor_stats)
  tarvo_bench(bench_stats ${CMAKE_CURRENT_SOURCE_DIR}/bench_stats.cpp editor_stats console)
endif()
