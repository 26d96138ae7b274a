# Run when installing: every manual page of data/ stamped with the version
# and the folder this install puts the player's fonts and demo songs in,
# then gzipped as Debian installs them. Only these two words between @
# signs are replaced, so others in a page stay as written.
# Needs CANTOVO_MAN_SOURCES, CANTOVO_MAN_DIR, CANTOVO_VERSION and
# CANTOVO_DATA_PATH.
# An install script runs under the old rules, which would read the words
# between @ signs as variables.
cmake_policy(PUSH)
cmake_policy(SET CMP0053 NEW)
file(MAKE_DIRECTORY "${CANTOVO_MAN_DIR}")
foreach(source IN LISTS CANTOVO_MAN_SOURCES)
  get_filename_component(page "${source}" NAME)
  file(READ "${source}" text)
  string(REPLACE "@PROJECT_VERSION@" "${CANTOVO_VERSION}" text "${text}")
  string(REPLACE "@CANTOVO_DATA_PATH@" "${CANTOVO_DATA_PATH}" text "${text}")
  file(WRITE "${CANTOVO_MAN_DIR}/${page}" "${text}")
  execute_process(COMMAND gzip -9nf "${CANTOVO_MAN_DIR}/${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress the manual page ${CANTOVO_MAN_DIR}/${page}")
  endif()
endforeach()
cmake_policy(POP)
