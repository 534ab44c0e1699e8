# Run by CPack after the install into its staging folder, for what Debian's
# policy asks beyond a plain install: a game's programs in /usr/games (and
# the screensaver's link to one), and
# the manual pages and the changelog compressed (gzip -n keeps no time stamp).
file(GLOB staged_prefixes LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
foreach(usr ${staged_prefixes})
  file(GLOB programs ${usr}/bin/*)
  if(programs)
    file(MAKE_DIRECTORY ${usr}/games)
    foreach(program ${programs})
      get_filename_component(name ${program} NAME)
      file(RENAME ${program} ${usr}/games/${name})
    endforeach()
    file(REMOVE_RECURSE ${usr}/bin)
    # The screensaver hack links to its program, now in /usr/games.
    file(GLOB hacks ${usr}/libexec/xscreensaver/*)
    foreach(hack ${hacks})
      get_filename_component(name ${hack} NAME)
      file(REMOVE ${hack})
      file(CREATE_LINK ../../games/${name} ${hack} SYMBOLIC)
    endforeach()
  endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(file ${files})
  if(file MATCHES "/share/man/man[1-9]/[^/]+\\.[1-9]$" OR file MATCHES "/share/doc/[^/]+/changelog$")
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${file} failed (${status})")
    endif()
  endif()
endforeach()
