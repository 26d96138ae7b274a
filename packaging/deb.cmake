# The Debian package, made by CPack from the install rules (`make deb`):
# everything installs under /usr, the run-time dependencies come from the
# binaries through dpkg-shlibdeps, the version from project().
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cantovo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# The install sees /usr as its prefix (the staging folder goes into
# DESTDIR), so the desktop entry names /usr/share/cantovo/demo.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "karaoke player for 4-channel MOD music with Chinese and Latin lyrics")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Cantovo plays 4-channel MOD modules and shows their lyrics, Chinese (GB2312)
and Latin text mixed freely, on a 640x480 screen of 16 colours. The current
line is highlighted and the lyric window scrolls with the song. Songs are
picked from a catalogue with the mouse; each of the four channels can be
muted, so that the melody can be sung instead. A record mode times a song's
lyrics by a tap of the space bar at each line.
.
The package holds the player and its command-line tools (songs from MIDI
karaoke files, LRC lyrics import and export, the fonts from GNU Unifont, and
more: see their manual pages), the fonts, and demo songs composed from
traditional melodies, with lyrics.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CANTOVO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cantovo-kar samples its instruments from this SoundFont by default (the
# copyright file states its licence for what the tool derives from it).
if(TARGET cantovo-kar)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fluidr3mono-gm-soundfont)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
