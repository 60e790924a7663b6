# The users table on a 16384-user sample base: a count over the whole table
# against the record layer's own pass over the same file, and an applied
# UPDATE of 1000 users (in the process, and as tarvoq --apply when tarvoq is
# built) against 1000 locked record writes plus the USER.BAK copy.
if(TARGET query_core)
  tarvo_bench(bench_query ${CMAKE_CURRENT_SOURCE_DIR}/bench_query.cpp query_core)
  target_sources(bench_query PRIVATE ${PROJECT_SOURCE_DIR}/tools/samplebase/sample_base.cpp)
endif()
if(TARGET bench_query AND TARGET tarvoq)
  target_compile_definitions(bench_query PRIVATE TARVOQ="$<TARGET_FILE:tarvoq>")
  add_dependencies(bench_query tarvoq)
endif()
