# The AppStream metadata software centres list the player by, written at
# configure time from data/${CANTOVO_APP_ID}.metainfo.xml.in. What the
# desktop entry, the install rules and the changelog already say is taken
# from them, so that the metadata cannot drift from the package:
#   name, summary, categories, keywords  the desktop entry
#   provided binaries                   CANTOVO_PROGRAMS, as installed
#   releases                            every entry of the stamped changelog
# Needs CANTOVO_APP_ID, CANTOVO_PROGRAMS, CANTOVO_SCREENSHOT_URL and the
# changelog configured into ${CMAKE_BINARY_DIR}/doc/changelog.

function(cantovo_xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One <TAG> element per item, on lines of their own at INDENT.
function(cantovo_xml_elements tag indent items out)
  set(xml "")
  foreach(item IN LISTS items)
    if(NOT item STREQUAL "")
      cantovo_xml_escape("${item}" item)
      string(APPEND xml "${indent}<${tag}>${item}</${tag}>\n")
    endif()
  endforeach()
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

# The value of KEY in the desktop entry's text, or a configure error.
function(cantovo_desktop_value text key out)
  if(NOT text MATCHES "\n${key}=([^\n]*)")
    message(FATAL_ERROR "the desktop entry has no ${key}=")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# A Debian changelog as AppStream <release> elements, newest first as the
# changelog has them: the version, the day of the trailer line and the
# entry's items (continuation lines joined). The text is split into lines
# through a CMake list, so its own ; [ and ] are set aside first.
function(cantovo_changelog_releases changelog out)
  file(READ ${changelog} text)
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(releases "")
  set(version "")
  set(items "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9][^ ]* \\(([^)]+)\\)")
      set(version "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  \\* (.*)")
      list(APPEND items "${item}")
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*  [A-Za-z]+, +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      if(version STREQUAL "" OR month EQUAL -1)
        message(FATAL_ERROR "${changelog}: cannot read the entry ending: ${line}")
      endif()
      math(EXPR month "${month} + 1")
      foreach(part day month)
        if(${part} LESS 10)
          set(${part} "0${${part}}")
        endif()
      endforeach()
      list(APPEND items "${item}")
      cantovo_xml_elements(li "          " "${items}" list_items)
      string(APPEND releases
        "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
        "      <description>\n        <ul>\n${list_items}        </ul>\n      </description>\n"
        "    </release>\n")
      set(version "")
      set(items "")
      set(item "")
    endif()
  endforeach()
  if(releases STREQUAL "")
    message(FATAL_ERROR "${changelog} has no complete entry")
  endif()
  string(REPLACE "${semicolon}" ";" releases "${releases}")
  string(REPLACE "${open}" "[" releases "${releases}")
  string(REPLACE "${close}" "]" releases "${releases}")
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

set(CANTOVO_DESKTOP_SOURCE ${CMAKE_SOURCE_DIR}/data/${CANTOVO_APP_ID}.desktop.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CANTOVO_DESKTOP_SOURCE})
file(READ ${CANTOVO_DESKTOP_SOURCE} desktop_entry)
cantovo_desktop_value("${desktop_entry}" Name name)
cantovo_desktop_value("${desktop_entry}" Comment summary)
cantovo_desktop_value("${desktop_entry}" Categories categories)
cantovo_desktop_value("${desktop_entry}" Keywords keywords)
cantovo_xml_escape("${name}" CANTOVO_APP_NAME)
cantovo_xml_escape("${summary}" CANTOVO_APP_SUMMARY)
cantovo_xml_elements(category "    " "${categories}" CANTOVO_APP_CATEGORIES)
cantovo_xml_elements(keyword "    " "${keywords}" CANTOVO_APP_KEYWORDS)
cantovo_xml_elements(binary "    " "${CANTOVO_PROGRAMS}" CANTOVO_APP_BINARIES)
cantovo_changelog_releases(${CMAKE_BINARY_DIR}/doc/changelog CANTOVO_APP_RELEASES)
configure_file(${CMAKE_SOURCE_DIR}/data/${CANTOVO_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${CANTOVO_APP_ID}.metainfo.xml @ONLY)
