# Writes a manual page from a tool's own help (cmake -P): its usage from
# `TOOL --help` and, for every command that text lists under "Commands:",
# what `TOOL help COMMAND` says.
#   -DTOOL=path -DNAME=zeb -DDESCRIPTION=text -DVERSION=1.99 -DOUTPUT=zeb.1

# The tool's help must not depend on the environment it is built in.
unset(ENV{ZEB_SIM})

function(run_tool out)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as troff takes it without a second look: backslashes and minus
# signs escaped, no line starting with a control character.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_tool(usage --help)
roff(usage_roff "${usage}")
string(TOUPPER "${NAME}" title)
# One text (set() with several would join them with ";", which troff
# shows and which hides the section headings).
string(CONCAT page ".TH ${title} 1 \"\" \"libzeb ${VERSION}\" \"libzeb\"\n"
                   ".SH NAME\n${NAME} \\- ${DESCRIPTION}\n"
                   ".SH SYNOPSIS\n.nf\n${usage_roff}.fi\n")

# Commands: the indented lines after "Commands:" up to the first blank line.
set(commands "")
if(usage MATCHES "\nCommands:\n(.*)")
  string(REGEX REPLACE "\n\n.*" "" listing "${CMAKE_MATCH_1}")
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(line IN LISTS listing)
    if(line MATCHES "^  ([a-z][a-z0-9-]*) " AND NOT CMAKE_MATCH_1 STREQUAL "help")
      list(APPEND commands ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()
if(commands)
  string(APPEND page ".SH COMMANDS\n")
  foreach(command IN LISTS commands)
    run_tool(help help ${command})
    roff(help "${help}")
    string(APPEND page ".SS ${command}\n.nf\n${help}.fi\n")
  endforeach()
endif()
string(APPEND page ".SH SEE ALSO\n"
                   "The simulator's documentation and its example descriptions, installed\n"
                   "in share/doc/libzeb beside the library.\n")
file(WRITE ${OUTPUT} "${page}")
