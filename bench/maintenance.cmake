# The global scan: the delete scan over an 8192-record user file against a
# plain read of the file with a write of each record it marks.
tarvo_bench(bench_maintenance_scan ${CMAKE_CURRENT_SOURCE_DIR}/bench_maintenance_scan.cpp
            editor_maintenance console)
