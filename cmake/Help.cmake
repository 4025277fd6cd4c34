# Keyword -> place in the HTML: help keyword K opens xcapt32.html (beside xcapt32.hlp) at fragment #K, i.e. <a name="K">;
# "contents" is the top of the page (the contents), every other K keyword is a chapter's section keyword.
#
# capsmith_add_help(TARGET_NAME OUTPUT_DIR SYSTEM windows|linux [LAYOUT portable|installed] [MAN_DIR dir])
# builds, with halibut, from the pieces in src/help/ (halibut has no conditionals: each system
# gets the shared pieces with its own words, defined as macros, before them):
#   windows: OUTPUT_DIR/xcapt32.hlp  WinHelp file (halibut writes xcapt32.cnt beside it)
#            OUTPUT_DIR/xcapt32.html the same help as one HTML page, where there is no WinHelp
#   linux:   OUTPUT_DIR/xcapt32.html the help as one HTML page, for the help window, with the
#                                    Linux program's own words and chapters (for LAYOUT, portable
#                                    if not given: where it keeps its files)
#            MAN_DIR/xcapt32.1       its manual page, from the same pieces (MAN_DIR: OUTPUT_DIR)
# The target is part of ALL. Its properties CAPSMITH_HELP_HLP (windows), CAPSMITH_HELP_HTML and
# CAPSMITH_HELP_MAN (linux) hold the paths.

include_guard(GLOBAL)

function(capsmith_add_help TARGET_NAME OUTPUT_DIR)
  cmake_parse_arguments(PARSE_ARGV 2 HELP "" "SYSTEM;LAYOUT;MAN_DIR" "")
  if(NOT HELP_LAYOUT)
    set(HELP_LAYOUT portable)
  endif()
  if(NOT HELP_SYSTEM MATCHES "^(windows|linux)$" OR NOT HELP_LAYOUT MATCHES "^(portable|installed)$")
    message(FATAL_ERROR "capsmith_add_help: SYSTEM windows|linux and LAYOUT portable|installed, not "
                        "'${HELP_SYSTEM}' and '${HELP_LAYOUT}'")
  endif()
  cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_FUNCTION_LIST_DIR NORMALIZE OUTPUT_VARIABLE here)
  set(pieces "${here}/../src/help")
  cmake_path(NORMAL_PATH pieces)
  cmake_path(ABSOLUTE_PATH OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE outputDir)

  find_program(HALIBUT_EXECUTABLE halibut)
  if(NOT HALIBUT_EXECUTABLE)
    message(FATAL_ERROR "halibut not found: it builds the help files; install the Debian package 'halibut'")
  endif()

  # The order matters: a system's words (macros) before the pieces that use them, and the
  # chapters in the order they are numbered.
  set(shared xcapt32.but ${HELP_SYSTEM}_defaults.but xcapt32_end.but)
  if(HELP_SYSTEM STREQUAL "windows")
    set(helpPieces windows.but front.but ${shared})
  else()
    set(words linux.but linux_${HELP_LAYOUT}.but)
    set(helpPieces ${words} front.but ${shared} linux_more.but)
    # The manual page: its head, then the Linux chapters first (the command line, the files),
    # then the shared help.
    set(manPieces man.but ${words} linux_more.but ${shared})
    list(TRANSFORM manPieces PREPEND "${pieces}/")
  endif()
  list(TRANSFORM helpPieces PREPEND "${pieces}/")
  foreach(piece IN LISTS helpPieces manPieces)
    if(NOT EXISTS "${piece}")
      message(FATAL_ERROR "capsmith_add_help: help source not found: ${piece}")
    endif()
  endforeach()

  set(htmlFile "${outputDir}/xcapt32.html")
  set(outputs "${htmlFile}")
  # --html=FILE alone would already mean one page; the -C options (applied after the
  # source's own \cfg) make sure of it. The single file is named relative to the output
  # directory, so that no drive colon has to be escaped for -C.
  set(formats "--html=${htmlFile}" "-Chtml-leaf-level:0" "-Chtml-single-filename:xcapt32.html")
  if(HELP_SYSTEM STREQUAL "windows")
    set(hlpFile "${outputDir}/xcapt32.hlp")
    list(APPEND outputs "${hlpFile}" "${outputDir}/xcapt32.cnt")
    list(PREPEND formats "--winhelp=${hlpFile}")
    set(what "xcapt32.hlp and xcapt32.html")
  else()
    set(what "xcapt32.html")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outputDir}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${outputDir}" "${HALIBUT_EXECUTABLE}" ${formats} ${helpPieces}
    DEPENDS ${helpPieces}
    COMMENT "Building help ${what}"
    VERBATIM)

  if(manPieces)
    if(HELP_MAN_DIR)
      cmake_path(ABSOLUTE_PATH HELP_MAN_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
                 OUTPUT_VARIABLE manDir)
    else()
      set(manDir "${outputDir}")
    endif()
    set(manFile "${manDir}/xcapt32.1")
    add_custom_command(
      OUTPUT "${manFile}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${manDir}"
      COMMAND "${HALIBUT_EXECUTABLE}" "--man=${manFile}" ${manPieces}
      DEPENDS ${manPieces}
      COMMENT "Building the manual page xcapt32.1"
      VERBATIM)
    list(APPEND outputs "${manFile}")
  endif()

  set(sources ${helpPieces} ${manPieces})
  list(REMOVE_DUPLICATES sources)
  add_custom_target(${TARGET_NAME} ALL DEPENDS ${outputs} SOURCES ${sources})
  set_target_properties(${TARGET_NAME} PROPERTIES CAPSMITH_HELP_HTML "${htmlFile}")
  if(hlpFile)
    set_target_properties(${TARGET_NAME} PROPERTIES CAPSMITH_HELP_HLP "${hlpFile}")
  endif()
  if(manFile)
    set_target_properties(${TARGET_NAME} PROPERTIES CAPSMITH_HELP_MAN "${manFile}")
  endif()
endfunction()
