# Command-line check, run by ctest (label "app"): each bad value is one line on
# stderr naming the flag and the value, and the program exits non-zero; so does
# a run asked to spawn a name with no template.
#   cmake -DHALVANE=<program> [-DEMULATOR=<emulator>] -P tests/check_command_line.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT HALVANE)
  message(FATAL_ERROR "check_command_line: HALVANE must be given")
endif()

# Each case: arguments (space separated) | exit code | stderr's first line.
set(cases
  "--headless --steps abc|2|halvane: --steps: not a whole number: \"abc\""
  "--headless --steps -5|2|halvane: --steps: not a whole number: \"-5\""
  "--headless --seed 1.5|2|halvane: --seed: not a whole number: \"1.5\""
  "--headless --fps 0|2|halvane: --fps: out of range 1..10000: \"0\""
  "--headless --fps 60x|2|halvane: --fps: not a whole number: \"60x\""
  "--headless --time-scale 0|2|halvane: --time-scale: out of range, above 0 and at most 4: \"0\""
  "--headless --time-scale 8|2|halvane: --time-scale: out of range, above 0 and at most 4: \"8\""
  "--headless --time-scale half|2|halvane: --time-scale: not a number: \"half\""
  "--frames -1|2|halvane: --frames: out of range 0..2147483647: \"-1\""
  "--width 8|2|halvane: --width: out of range 16..16384: \"8\""
  "--height tall|2|halvane: --height: not a whole number: \"tall\""
  "--catalogue-pictures --size 99999|2|halvane: --size: out of range 16..2048: \"99999\""
  "--headless --spawn D-class@nan,0,50|2|halvane: cannot read --spawn D-class@nan,0,50 (NAME, NAME@x,y,z with finite x,y,z within +-1e6, or NAME*N)"
  "--dpi 20|2|halvane: --dpi: not a density from 60 to 1000 dots per inch: \"20\""
  "--safe-insets 1,2,3|2|halvane: --safe-insets: not four pixel counts LEFT,TOP,RIGHT,BOTTOM from 0 to 4096: \"1,2,3\""
  "--tap 10|2|halvane: --tap: not X,Y window pixels from 0 to 16384: \"10\""
  "--drag 1,2,3,x|2|halvane: --drag: not X0,Y0,X1,Y1 window pixels from 0 to 16384: \"1,2,3,x\""
  "--headless --steps 1 --spawn NoSuchThing|1|[E] --spawn: no template named \"NoSuchThing\""
)

set(failures 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 args)
  list(GET parts 1 want_rc)
  list(GET parts 2 want_line)
  separate_arguments(argv UNIX_COMMAND "${args}")
  # A cross build's program runs through its emulator (empty otherwise).
  execute_process(COMMAND ${EMULATOR} "${HALVANE}" ${argv} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  string(REGEX MATCH "^[^\n]*" line "${err}")
  if(NOT rc STREQUAL want_rc OR NOT line STREQUAL want_line)
    message(SEND_ERROR "halvane ${args}: exit ${rc} (want ${want_rc}), first stderr line:\n  ${line}\nwant:\n  ${want_line}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "check_command_line: ${failures} case(s) differ")
endif()
