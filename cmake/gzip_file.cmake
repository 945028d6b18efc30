# Compresses one file as Debian wants it: the most, without the name or the
# time of the original, so that the same input gives the same bytes.
# Usage: cmake -DIN=file -DOUT=file.gz -P gzip_file.cmake
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip ${IN}: ${status}")
endif()
