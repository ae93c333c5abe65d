# Reads libzeb/exports.txt, honouring its sections and their kinds (described
# at the head of that file), for the target being configured.
#
#   zeb_read_exports(<prefix>)
#
# sets <prefix>_NAMES (each entry's symbol in the library's code: ZEBOpen,
# _Z9NewPlugInv) and, in the same order, <prefix>_EXPORTED (the name the
# library exports it under on this target: _ZEBOpen@12 and
# ?NewPlugIn@@YAPAVCTarvexCCDPlugIn@@XZ on 32-bit Windows, ZEBOpen and
# _Z9NewPlugInv on 64-bit) and <prefix>_SECTIONS.  <prefix>_DEF is the
# module-definition text that maps each exported name to its symbol.
# scripts/check-exports reads the same file the same way.
set(ZEB_EXPORTS_FILE ${CMAKE_CURRENT_LIST_DIR}/../libzeb/exports.txt)

function(zeb_read_exports prefix)
  file(STRINGS ${ZEB_EXPORTS_FILE} lines)
  set(names "")
  set(exported "")
  set(sections "")
  set(def "EXPORTS\n")
  set(section "")
  set(kind "")
  math(EXPR bits "8 * ${CMAKE_SIZEOF_VOID_P}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    elseif(line MATCHES "^\\[([a-z]+) ([a-z]+)\\][ \t]*$")
      set(section ${CMAKE_MATCH_1})
      set(kind ${CMAKE_MATCH_2})
      continue()
    elseif(kind STREQUAL "stdcall" AND line MATCHES "^([A-Za-z_0-9]+)[ \t]+([0-9]+)[ \t]*$")
      set(name ${CMAKE_MATCH_1})
      if(bits EQUAL 32)
        set(export "_${name}@${CMAKE_MATCH_2}")
        set(entry "${export} = ${name}@${CMAKE_MATCH_2}")
      else()
        set(export ${name})
        set(entry ${name})
      endif()
    elseif(kind STREQUAL "plain" AND line MATCHES "^([^ \t]+)[ \t]*$")
      set(name ${CMAKE_MATCH_1})
      set(export ${name})
      set(entry ${name})
    elseif(kind STREQUAL "cxx" AND line MATCHES "^([A-Za-z_0-9]+)[ \t]+([^ \t]+)[ \t]*$")
      set(name ${CMAKE_MATCH_1})
      if(bits EQUAL 32)
        # The decorated name holds characters a bare .def name may not.
        set(export ${CMAKE_MATCH_2})
        set(entry "\"${export}\" = ${name}")
      else()
        set(export ${name})
        set(entry ${name})
      endif()
    else()
      message(FATAL_ERROR "exports.txt: cannot read \"${line}\" (section \"${section}\", kind \"${kind}\")")
    endif()
    list(APPEND names ${name})
    list(APPEND exported ${export})
    list(APPEND sections ${section})
    string(APPEND def "${entry}\n")
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_EXPORTED "${exported}" PARENT_SCOPE)
  set(${prefix}_SECTIONS "${sections}" PARENT_SCOPE)
  set(${prefix}_DEF "${def}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEB_EXPORTS_FILE})
endfunction()
