# The record-file layer: a sequential pass with the big buffer (tool build,
# 16384-entry index) and locked writes (full build).
tarvo_bench(bench_userbase_read ${CMAKE_CURRENT_SOURCE_DIR}/bench_userbase_read.cpp userbase_tool)
tarvo_bench(bench_userbase_write ${CMAKE_CURRENT_SOURCE_DIR}/bench_userbase_write.cpp userbase_full)
# Keeping the board's name index in whole-file passes on a version 3 base.
tarvo_bench(bench_name_index ${CMAKE_CURRENT_SOURCE_DIR}/bench_name_index.cpp userbase_full)
