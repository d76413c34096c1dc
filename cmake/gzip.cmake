# cmake -DIN=file -DOUT=file.gz -P gzip.cmake
# gzip -9n: the highest compression, as Debian asks of documentation and
# manual pages, and no name or time stamp in the header, so that the same
# text always gives the same bytes.
cmake_minimum_required(VERSION 3.25)
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc "${IN}" OUTPUT_FILE "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
