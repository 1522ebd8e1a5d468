# The program's licence, LICENSE at the top of the sources (the MIT licence),
# installed with the program in the form each system reads:
#   Windows: LICENSE.txt beside harvolin.exe, UTF-8 with a byte-order mark
#            and CRLF line ends. The installer's licence page shows this
#            file too: NSIS wants CRLF, and reads a text file without the
#            mark in the code page of the system it runs on.
#   Linux:   /usr/share/doc/harvolin/copyright, in Debian's machine-readable
#            format (copyright-format 1.0), the licence as Expat.
# Both are written at configure time, again whenever LICENSE changes.
set(harvolin_license ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${harvolin_license})
file(READ ${harvolin_license} harvolin_license_text)

if(WIN32)
  string(ASCII 239 187 191 utf8_byte_order_mark)
  set(HARVOLIN_LICENSE_TXT ${CMAKE_BINARY_DIR}/LICENSE.txt)
  file(CONFIGURE OUTPUT ${HARVOLIN_LICENSE_TXT}
       CONTENT "${utf8_byte_order_mark}${harvolin_license_text}" @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${HARVOLIN_LICENSE_TXT} DESTINATION .)
else()
  include(GNUInstallDirs)
  # The holder from the copyright line, the terms from the paragraphs after
  # it; the terms indented by one space, an empty line written " .".
  if(NOT harvolin_license_text MATCHES "Copyright \\(c\\) ([^\n]+)")
    message(FATAL_ERROR "${harvolin_license} has no line \"Copyright (c) <year> <holder>\"")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(FIND "${harvolin_license_text}" "Permission is hereby granted" terms_start)
  if(terms_start EQUAL -1)
    message(FATAL_ERROR "${harvolin_license} is not the MIT licence's text")
  endif()
  string(SUBSTRING "${harvolin_license_text}" ${terms_start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
  install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
