# One manual page as installed: @EXTENSION_DIR@ in the source becomes the
# directory the SQLite extension is installed in, then the page is
# compressed as the man command finds it.
#   cmake -DSOURCE=page.1 -DOUTPUT=page.1.gz -DEXTENSION_DIR=/usr/lib/tarvo -P man_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@EXTENSION_DIR@" "${EXTENSION_DIR}" text "${text}")
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUTPUT}.page "${text}")
execute_process(COMMAND gzip -9 -n -c ${OUTPUT}.page OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
file(REMOVE ${OUTPUT}.page)
if(failed)
  message(FATAL_ERROR "gzip failed on ${SOURCE}")
endif()
