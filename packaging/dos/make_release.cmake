# Makes the DOS release zip, run by the `release` target as
#   cmake -DCOM=... -DDIZ_TEMPLATE=... -DNFO_TEMPLATE=... [-DWEB_PAGE=...]
#         -DSTAGE=... -DOUTPUT=... -DNORMALISE=... -DMTIME=...
#         -DPROJECT_VERSION=... -DZYK_RELEASE_DAY=... -DZYK_SOURCE_URL=...
#         -DBOARDS=... (list_boards's lines)
#         -P make_release.cmake
#
# The members are written afresh into STAGE under their 8.3 names, zipped in
# a fixed order with a fixed time, and the zip goes through zip_normalise so
# that nothing of the build machine (owner, umask, access and change times,
# time zone) reaches it.
foreach(input COM DIZ_TEMPLATE NFO_TEMPLATE STAGE OUTPUT NORMALISE MTIME PROJECT_VERSION ZYK_RELEASE_DAY
        ZYK_SOURCE_URL BOARDS)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    message(FATAL_ERROR "make_release.cmake needs -D${input}=...")
  endif()
endforeach()

# The size as the NFO and the DIZ give it, with thousands apart: 2,786.
file(SIZE ${COM} bytes)
set(ZYK_COM_BYTES "")
while(bytes GREATER_EQUAL 1000)
  math(EXPR group "${bytes} % 1000")
  math(EXPR bytes "${bytes} / 1000")
  string(LENGTH "${group}" digits)
  if(digits EQUAL 1)
    set(group "00${group}")
  elseif(digits EQUAL 2)
    set(group "0${group}")
  endif()
  set(ZYK_COM_BYTES ",${group}${ZYK_COM_BYTES}")
endwhile()
set(ZYK_COM_BYTES "${bytes}${ZYK_COM_BYTES}")

# The version as the scene writes it: v1.0.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${PROJECT_VERSION}")
set(ZYK_SCENE_VERSION "v${major_minor}")

file(READ ${BOARDS} ZYK_NFO_BOARD_LINES)
string(REGEX REPLACE "\n$" "" ZYK_NFO_BOARD_LINES "${ZYK_NFO_BOARD_LINES}")

set(members FILE_ID.DIZ ZYK.NFO ZYK.COM)
set(ZYK_NFO_FILE_LINES
  "    ZYK.COM ....... the intro, ${ZYK_COM_BYTES} bytes\n"
  "    ZYK.NFO ....... this file\n"
  "    FILE_ID.DIZ ... the description for the file area")
if(WEB_PAGE)
  list(APPEND members ZYK.HTM)
  string(APPEND ZYK_NFO_FILE_LINES "\n    ZYK.HTM ....... the same intro in a web browser, on an emulated PC")
endif()
string(REPLACE ";" "" ZYK_NFO_FILE_LINES "${ZYK_NFO_FILE_LINES}")

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
configure_file(${COM} ${STAGE}/ZYK.COM COPYONLY)
# The texts in DOS's line ends, every line (the file list included) alike.
foreach(text DIZ NFO)
  set(name FILE_ID.DIZ)
  if(text STREQUAL "NFO")
    set(name ZYK.NFO)
  endif()
  configure_file(${${text}_TEMPLATE} ${STAGE}/${name} @ONLY NEWLINE_STYLE UNIX)
  file(READ ${STAGE}/${name} contents)
  string(REPLACE "\n" "\r\n" contents "${contents}")
  file(WRITE ${STAGE}/${name} "${contents}")
endforeach()
if(WEB_PAGE)
  configure_file(${WEB_PAGE} ${STAGE}/ZYK.HTM COPYONLY)
endif()

# A zip holds local times: the fixed time is the same instant everywhere.
set(ENV{TZ} UTC)
set(raw ${STAGE}.zip)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${raw} --format=zip --mtime=${MTIME} ${members}
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake -E tar failed (${status})")
endif()
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${NORMALISE} ${raw} ${OUTPUT} RESULT_VARIABLE status)
file(REMOVE ${raw})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip_normalise failed (${status})")
endif()
