# Every window text has a finished translation: the window's sources are scanned again
# with lupdate into a copy of each .ts file (so a text added to the code but not yet
# collected counts as well), and the copy may hold no unfinished or empty translation.
#
# cmake -DLUPDATE=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_translations.cmake
file(GLOB ts_files "${SOURCE_DIR}/ui/translations/*.ts")
if(NOT ts_files)
  message(FATAL_ERROR "no .ts files in ${SOURCE_DIR}/ui/translations")
endif()
file(GLOB sources "${SOURCE_DIR}/ui/*.cpp" "${SOURCE_DIR}/ui/*.h")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed "")
foreach(ts ${ts_files})
  get_filename_component(name "${ts}" NAME)
  set(copy "${WORK_DIR}/${name}")
  file(COPY_FILE "${ts}" "${copy}")
  execute_process(
    COMMAND "${LUPDATE}" -silent -source-language ja -no-obsolete -locations none
            -I "${SOURCE_DIR}" ${sources} -ts "${copy}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}")
  endif()
  file(READ "${copy}" content)
  # Split into messages; characters that CMake lists treat specially are set aside first.
  string(REPLACE ";" "{semicolon}" content "${content}")
  string(REPLACE "[" "{open}" content "${content}")
  string(REPLACE "]" "{close}" content "${content}")
  string(REPLACE "</message>" "</message>;" messages "${content}")
  foreach(message ${messages})
    if(NOT message MATCHES "<source>")
      continue()
    endif()
    string(REGEX MATCH "<source>([^<]*)</source>" unused "${message}")
    set(source "${CMAKE_MATCH_1}")
    if(message MATCHES "type=\"unfinished\"" OR message MATCHES "<translation[^>]*/>"
       OR message MATCHES "<translation[^>]*></translation>")
      string(APPEND failed "  ${name}: ${source}\n")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "window texts without a finished translation:\n${failed}")
endif()
