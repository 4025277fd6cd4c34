# Keyword -> place in the HTML: help keyword K opens xcapt32.html (beside xcapt32.hlp) at fragment #K, i.e. <a name="K">;
# "contents" is the top of the page (the contents), every other K keyword is a chapter's section keyword.
#
# capsmith_add_help(TARGET_NAME OUTPUT_DIR) builds, from src/help/xcapt32.but, with halibut:
#   OUTPUT_DIR/xcapt32.hlp  WinHelp file for the Windows program (halibut writes xcapt32.cnt beside it)
#   OUTPUT_DIR/xcapt32.html the same help as one HTML page, for the Linux help window
# The target is part of ALL. Its properties CAPSMITH_HELP_HLP and CAPSMITH_HELP_HTML hold the two paths.
# Set CAPSMITH_HELP_SOURCE before calling to build another .but file.

include_guard(GLOBAL)

function(capsmith_add_help TARGET_NAME OUTPUT_DIR)
  if(NOT DEFINED CAPSMITH_HELP_SOURCE)
    set(CAPSMITH_HELP_SOURCE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/help/xcapt32.but")
  endif()
  cmake_path(ABSOLUTE_PATH CAPSMITH_HELP_SOURCE NORMALIZE OUTPUT_VARIABLE helpSource)
  if(NOT EXISTS "${helpSource}")
    message(FATAL_ERROR "capsmith_add_help: help source not found: ${helpSource}")
  endif()
  cmake_path(ABSOLUTE_PATH OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE outputDir)

  find_program(HALIBUT_EXECUTABLE halibut)
  if(NOT HALIBUT_EXECUTABLE)
    message(FATAL_ERROR "halibut not found: it builds the help files; install the Debian package 'halibut'")
  endif()

  set(hlpFile "${outputDir}/xcapt32.hlp")
  set(cntFile "${outputDir}/xcapt32.cnt")
  set(htmlFile "${outputDir}/xcapt32.html")

  # One halibut run writes both formats. --html=FILE alone would already mean one page; the
  # -C options (applied after the source's own \cfg) make sure of it. The single file is named
  # relative to the output directory, so that no drive colon has to be escaped for -C.
  add_custom_command(
    OUTPUT "${hlpFile}" "${cntFile}" "${htmlFile}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outputDir}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${outputDir}"
            "${HALIBUT_EXECUTABLE}"
            "--winhelp=${hlpFile}"
            "--html=${htmlFile}"
            "-Chtml-leaf-level:0"
            "-Chtml-single-filename:xcapt32.html"
            "${helpSource}"
    DEPENDS "${helpSource}"
    COMMENT "Building help xcapt32.hlp and xcapt32.html"
    VERBATIM)

  add_custom_target(${TARGET_NAME} ALL DEPENDS "${hlpFile}" "${cntFile}" "${htmlFile}"
                    SOURCES "${helpSource}")
  set_target_properties(${TARGET_NAME} PROPERTIES
    CAPSMITH_HELP_HLP "${hlpFile}"
    CAPSMITH_HELP_HTML "${htmlFile}")
endfunction()
