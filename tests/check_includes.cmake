# Structure check of src/, run by ctest (label "structure"):
#   cmake -DSRC_DIR=<repo>/src -P tests/check_includes.cmake
#
# 1. Includes point one way. An engine module includes only itself and the modules
#    in its entry of the map below; a game folder includes only the engine, itself
#    and the game folders below it in HV_GAME_ORDER. The engine never includes game/
#    or app/, the game never includes app/. A folder missing from the map or the
#    order fails, so every new folder is placed on purpose.
# 2. Every HV_CLASS(Name, ...) in a src/game header sits in the header named after
#    it: the base name without underscores equals Name without underscores, case
#    aside (CamMove_v2 -> cam_move_v2.h, Instance_BTN -> instance_btn.h).
#
# Prints one line per problem (file:line: what is wrong) and fails if there is any.

cmake_minimum_required(VERSION 3.25)

if(NOT SRC_DIR)
  get_filename_component(SRC_DIR "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)
endif()
get_filename_component(SRC_DIR "${SRC_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SRC_DIR}/engine" OR NOT IS_DIRECTORY "${SRC_DIR}/game")
  message(FATAL_ERROR "check_includes: ${SRC_DIR} is not the source folder (no engine/ or game/ in it)")
endif()

# Engine modules and the modules each one may include.
set(HV_ENGINE_MODULES base platform core physics nav audio input render ui anim)
set(HV_ENGINE_ALLOWED_base "")
set(HV_ENGINE_ALLOWED_platform base)
set(HV_ENGINE_ALLOWED_core platform base)
set(HV_ENGINE_ALLOWED_physics core platform base)
set(HV_ENGINE_ALLOWED_nav physics core platform base)
set(HV_ENGINE_ALLOWED_audio core platform base)
set(HV_ENGINE_ALLOWED_input core platform base)
set(HV_ENGINE_ALLOWED_render input core platform base)
set(HV_ENGINE_ALLOWED_ui render input core platform base)
set(HV_ENGINE_ALLOWED_anim render core platform base)

# Game folders, lowest first: a folder may include the ones before it. Folders not
# written yet have their place already.
set(HV_GAME_ORDER
  entities
  ui
  settings
  props
  skills
  catalogue
  localization
  camera
  people
  anomalies
  keycards
  ads
  hats
  hud
  flow)

# Headers whose classes still wait for files named after them; each entry is
# exempt from rule 2 until it is split, and must then leave this list. None now.
set(HV_NAMING_PENDING)

# The lines of a file as a list, one element per line (empty ones too). Characters
# that lists treat specially are swapped for placeholders; no rule here needs them.
function(hv_read_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\\" "<bs>" text "${text}")
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(problems 0)
macro(hv_problem text)
  message(NOTICE "${text}")
  math(EXPR problems "${problems} + 1")
endmacro()

# The area of a path relative to SRC_DIR: sets <out>_kind (engine, game, app or
# unknown) and <out>_name (the module or folder).
function(hv_area rel out)
  set(kind unknown)
  set(name "")
  if(rel MATCHES "^(engine|game)/([^/]+)/")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
  elseif(rel MATCHES "^app/")
    set(kind app)
  elseif(rel MATCHES "^([^/]+)")
    set(name ${CMAKE_MATCH_1})
  endif()
  set(${out}_kind ${kind} PARENT_SCOPE)
  set(${out}_name "${name}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SRC_DIR}" "${SRC_DIR}/*.h" "${SRC_DIR}/*.cpp")
list(SORT sources)

set(reported_unknown "")
foreach(rel IN LISTS sources)
  hv_area("${rel}" self)

  # Where the file itself sits.
  set(self_ok TRUE)
  if(self_kind STREQUAL "engine")
    if(NOT self_name IN_LIST HV_ENGINE_MODULES)
      set(self_ok FALSE)
      set(where "engine/${self_name}")
      set(fix "add it to the engine map in tests/check_includes.cmake")
    endif()
  elseif(self_kind STREQUAL "game")
    list(FIND HV_GAME_ORDER "${self_name}" self_rank)
    if(self_rank LESS 0)
      set(self_ok FALSE)
      set(where "game/${self_name}")
      set(fix "place it in HV_GAME_ORDER in tests/check_includes.cmake")
    endif()
  elseif(NOT self_kind STREQUAL "app")
    set(self_ok FALSE)
    string(REGEX REPLACE "/[^/]*$" "" where "${rel}")
    set(fix "code lives in engine/<module>/, game/<folder>/ or app/")
  endif()
  if(NOT self_ok)
    if(NOT where IN_LIST reported_unknown)
      list(APPEND reported_unknown "${where}")
      hv_problem("src/${rel}:1: unknown folder ${where}: ${fix}")
    endif()
    continue()
  endif()

  hv_read_lines("${SRC_DIR}/${rel}" lines)
  get_filename_component(dir "${SRC_DIR}/${rel}" DIRECTORY)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    if(target MATCHES "^(engine|game|app)/")
      set(inc "${target}")
    elseif(quote STREQUAL "\"")
      # A path relative to the including file, classified by where it lands.
      get_filename_component(abs "${target}" ABSOLUTE BASE_DIR "${dir}")
      file(RELATIVE_PATH inc "${SRC_DIR}" "${abs}")
      if(inc MATCHES "^\\.\\./")
        continue()
      endif()
    else()
      continue()  # a library or system header
    endif()
    hv_area("${inc}" to)
    set(at "src/${rel}:${n}:")

    if(self_kind STREQUAL "engine")
      if(to_kind STREQUAL "game" OR to_kind STREQUAL "app")
        hv_problem("${at} engine module ${self_name} includes ${inc}: the engine never includes game/ or app/")
      elseif(to_kind STREQUAL "engine" AND NOT to_name STREQUAL self_name)
        if(NOT to_name IN_LIST HV_ENGINE_MODULES)
          hv_problem("${at} engine module ${self_name} includes unknown module ${to_name} (${inc})")
        elseif(NOT to_name IN_LIST HV_ENGINE_ALLOWED_${self_name})
          hv_problem("${at} engine module ${self_name} includes module ${to_name}, which it may not use (${inc})")
        endif()
      elseif(to_kind STREQUAL "unknown")
        hv_problem("${at} includes ${inc}, which is outside engine/, game/ and app/")
      endif()
    elseif(self_kind STREQUAL "game")
      if(to_kind STREQUAL "app")
        hv_problem("${at} game folder ${self_name} includes ${inc}: the game never includes app/")
      elseif(to_kind STREQUAL "engine" AND NOT to_name IN_LIST HV_ENGINE_MODULES)
        hv_problem("${at} game folder ${self_name} includes unknown engine module ${to_name} (${inc})")
      elseif(to_kind STREQUAL "game" AND NOT to_name STREQUAL self_name)
        list(FIND HV_GAME_ORDER "${to_name}" to_rank)
        if(to_rank LESS 0)
          hv_problem("${at} game folder ${self_name} includes unknown folder ${to_name} (${inc})")
        elseif(to_rank GREATER self_rank)
          hv_problem("${at} folder ${self_name} includes folder ${to_name} above it (${inc})")
        endif()
      elseif(to_kind STREQUAL "unknown")
        hv_problem("${at} includes ${inc}, which is outside engine/, game/ and app/")
      endif()
    endif()
  endforeach()

  # Rule 2: component classes in headers named after them.
  if(self_kind STREQUAL "game" AND rel MATCHES "\\.h$")
    list(FIND HV_NAMING_PENDING "${rel}" pending)
    if(pending GREATER -1)
      continue()
    endif()
    get_filename_component(base "${rel}" NAME_WE)
    string(REPLACE "_" "" base_key "${base}")
    string(TOLOWER "${base_key}" base_key)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(line MATCHES "^[ \t]*HV_CLASS\\([ \t]*([A-Za-z0-9_]+)")
        set(cls "${CMAKE_MATCH_1}")
        string(REPLACE "_" "" cls_key "${cls}")
        string(TOLOWER "${cls_key}" cls_key)
        if(NOT cls_key STREQUAL base_key)
          hv_problem("src/${rel}:${n}: class ${cls} is not in a header named after it (${base}.h)")
        endif()
      endif()
    endforeach()
  endif()
endforeach()

# A pending entry that is gone or split no longer belongs in the list.
foreach(rel IN LISTS HV_NAMING_PENDING)
  if(NOT EXISTS "${SRC_DIR}/${rel}")
    hv_problem("tests/check_includes.cmake: src/${rel} is in HV_NAMING_PENDING but does not exist")
    continue()
  endif()
  get_filename_component(base "${rel}" NAME_WE)
  string(REPLACE "_" "" base_key "${base}")
  string(TOLOWER "${base_key}" base_key)
  hv_read_lines("${SRC_DIR}/${rel}" lines)
  set(misnamed FALSE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*HV_CLASS\\([ \t]*([A-Za-z0-9_]+)")
      continue()
    endif()
    string(REPLACE "_" "" cls_key "${CMAKE_MATCH_1}")
    string(TOLOWER "${cls_key}" cls_key)
    if(NOT cls_key STREQUAL base_key)
      set(misnamed TRUE)
    endif()
  endforeach()
  if(NOT misnamed)
    hv_problem("tests/check_includes.cmake: src/${rel} is split now: remove it from HV_NAMING_PENDING")
  endif()
endforeach()

list(LENGTH sources count)
if(problems GREATER 0)
  message(FATAL_ERROR "check_includes: ${problems} problem(s) in ${count} files under ${SRC_DIR}")
endif()
message(STATUS "check_includes: ${count} files, includes one way, component headers named after their classes")
