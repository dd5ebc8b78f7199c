# Layout check, run by ctest (label "structure"): every .h and .cpp under src/,
# tests/ and bench/ is laid out as .clang-format says.
#   cmake -DREPO_DIR=<repo> -DCLANG_FORMAT=<clang-format> -P tests/check_format.cmake
# Prints clang-format's own line for each place that differs and fails if any;
# `clang-format -i FILE` lays a file out.
cmake_minimum_required(VERSION 3.25)

if(NOT REPO_DIR OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "check_format: REPO_DIR and CLANG_FORMAT must be given")
endif()

set(files)
foreach(dir src tests bench)
  file(GLOB_RECURSE found "${REPO_DIR}/${dir}/*.h" "${REPO_DIR}/${dir}/*.cpp")
  list(APPEND files ${found})
endforeach()
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "check_format: no sources under ${REPO_DIR}")
endif()

execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${files}
  WORKING_DIRECTORY "${REPO_DIR}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_format: some files differ from .clang-format's layout (see above)")
endif()
