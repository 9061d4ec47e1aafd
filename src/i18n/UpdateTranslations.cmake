# Brings the catalogues up to date with the sources and compiles them. lupdate works on copies,
# and a catalogue or a compiled file is written back only when it changed, so that an unchanged
# catalogue rebuilds nothing.
file(MAKE_DIRECTORY ${WORK_DIR}/work)
foreach(ts ${CATALOGUES})
  get_filename_component(name ${ts} NAME)
  file(COPY_FILE ${ts} ${WORK_DIR}/work/${name})
  list(APPEND work_ts ${WORK_DIR}/work/${name})
endforeach()

execute_process(
  COMMAND ${LUPDATE} -silent -no-obsolete -locations none -source-language zh_CN @${SOURCES} -ts ${work_ts}
  TIMEOUT 300 RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
# lupdate's C++ reader does not know digit separators (0b11'1111) and says so on every run.
string(REGEX REPLACE "[^\n]*(Unterminated C[+][+] character|Excess closing brace)[^\n]*\n?" "" log "${log}")
if(NOT log STREQUAL "")
  message("${log}")
endif()
if(NOT status EQUAL 0)
  # lupdate 6.4 loops on a number literal inside the count argument of a plural text.
  message(FATAL_ERROR "lupdate failed (${status}); a number literal in a plural text's count?")
endif()

foreach(ts ${CATALOGUES})
  get_filename_component(name ${ts} NAME)
  get_filename_component(stem ${ts} NAME_WE)
  file(COPY_FILE ${WORK_DIR}/work/${name} ${ts} ONLY_IF_DIFFERENT)
  execute_process(COMMAND ${LRELEASE} -silent ${WORK_DIR}/work/${name} -qm ${WORK_DIR}/work/${stem}.qm
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lrelease failed on ${name} (${status})")
  endif()
  file(COPY_FILE ${WORK_DIR}/work/${stem}.qm ${WORK_DIR}/${stem}.qm ONLY_IF_DIFFERENT)
endforeach()
