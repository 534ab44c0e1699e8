# DOS .COM programs built with the host's g++ in 16-bit mode (-m16: real-mode
# code, 32-bit operations with prefixes) and GNU ld with platform/dos/com.ld.
#
#   zyk_add_dos_com(<target> OUTPUT <file.COM> SOURCES <.cpp and .S files>)
#
# makes <target> (built by default) that produces <file.COM>. A program that
# runs as it is lists ZYK_DOS_START among its sources: the CPU check
# (platform/dos/cpu_check.S), then start.S, which calls its ComMain. The ELF
# image and a link map lie in <target>.dos/, for disassembly and sizes; the
# target's properties ZYK_COM_FILE and ZYK_ELF_FILE name the .COM and the ELF.
#
# -mregparm=3 passes the first three arguments in EAX, EDX, ECX: smaller
# code, and safe because every function is compiled here (the assembly entry
# points take no arguments).

set(ZYK_DOS_CXX_FLAGS
  -m16 -march=i386 -Os -std=c++17
  -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none
  -fomit-frame-pointer -mpreferred-stack-boundary=2 -mregparm=3 -malign-data=abi
  -ffunction-sections -fdata-sections
  -Wall -Wextra -Werror)

set(ZYK_DOS_START ${CMAKE_SOURCE_DIR}/platform/dos/cpu_check.S ${CMAKE_SOURCE_DIR}/platform/dos/start.S)

if(CMAKE_LINKER)
  set(ZYK_DOS_LD ${CMAKE_LINKER})
else()
  find_program(ZYK_DOS_LD NAMES ld.bfd ld REQUIRED)
endif()
if(CMAKE_OBJCOPY)
  set(ZYK_DOS_OBJCOPY ${CMAKE_OBJCOPY})
else()
  find_program(ZYK_DOS_OBJCOPY NAMES objcopy REQUIRED)
endif()

set(ZYK_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
set(ZYK_DOS_LD_FLAGS -m elf_i386 -T ${ZYK_DOS_LINKER_SCRIPT} --oformat elf32-i386 --gc-sections
  --orphan-handling=error)
# The one segment is read, write and execute by nature.
execute_process(COMMAND ${ZYK_DOS_LD} --help OUTPUT_VARIABLE _zyk_ld_help ERROR_QUIET)
if(_zyk_ld_help MATCHES "no-warn-rwx-segments")
  list(APPEND ZYK_DOS_LD_FLAGS --no-warn-rwx-segments)
endif()

function(zyk_add_dos_com target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "zyk_add_dos_com(${target}) needs OUTPUT and SOURCES")
  endif()
  get_filename_component(com ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(com_dir ${com} DIRECTORY)
  file(MAKE_DIRECTORY ${com_dir})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.dos)
  set(objects)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
    set(object ${work}/${name}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER} ${ZYK_DOS_CXX_FLAGS} -I${CMAKE_SOURCE_DIR} -MD -MF ${object}.d
              -c ${path} -o ${object}
      DEPENDS ${path}
      DEPFILE ${object}.d
      COMMENT "DOS ${target}: compiling ${name}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(elf ${work}/${target}.elf)
  add_custom_command(
    OUTPUT ${com} ${elf}
    COMMAND ${ZYK_DOS_LD} ${ZYK_DOS_LD_FLAGS} -Map ${work}/${target}.map -o ${elf} ${objects}
    COMMAND ${ZYK_DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${objects} ${ZYK_DOS_LINKER_SCRIPT}
    COMMENT "DOS ${target}: linking ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com})
  set_target_properties(${target} PROPERTIES ZYK_COM_FILE ${com} ZYK_ELF_FILE ${elf})
endfunction()
