# Console kit: CPU time per key in an open pull-down (scripted backend) and
# the terminal bytes of a highlight move against a full repaint.
tarvo_bench(bench_console ${CMAKE_CURRENT_SOURCE_DIR}/bench_console.cpp console_curses console)
