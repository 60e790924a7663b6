# The index orders on an 8192-record sample base: each of the twelve orders
# with its key scan (and the stable orders from keys in reverse order), and the
# key scan against a plain read() of the same file.
if(TARGET editor_index AND TARGET editor_screens)
  tarvo_bench(bench_index ${CMAKE_CURRENT_SOURCE_DIR}/bench_index.cpp editor_index console)
  target_sources(bench_index PRIVATE ${PROJECT_SOURCE_DIR}/tools/samplebase/sample_base.cpp)
endif()
