# The record screens through the scripted console on an 8192-record base:
# start-up to the first complete edit screen, and a browse PgDn that leaves
# the cache.
if(TARGET editor_screens)
  tarvo_bench(bench_screens ${CMAKE_CURRENT_SOURCE_DIR}/bench_screens.cpp editor_screens console)
endif()
