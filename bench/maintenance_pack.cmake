# The pack of the user file: 8192 records with a tenth deleted, in File Order
# and after a Last Name sort, against cp of the same file in the same run.
tarvo_bench(bench_maintenance_pack ${CMAKE_CURRENT_SOURCE_DIR}/bench_maintenance_pack.cpp
            editor_maintenance editor_index editor_shell console)
