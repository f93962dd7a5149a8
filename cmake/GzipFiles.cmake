# gzip_files(<target> <output-list-variable> <file>...): compresses each file
# into the current binary folder at build time, as <name>.gz, with the
# highest compression and without a name or time stamp inside (-n), so the
# same file always packs to the same bytes, as Debian wants for manual pages
# and changelogs. The target builds them all; the variable receives the
# compressed files' paths, for install(FILES).
find_program(GZIP_PROGRAM gzip REQUIRED)

function(gzip_files target outputVariable)
  set(compressed)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
      COMMAND ${GZIP_PROGRAM} -9 -n -f ${copy}
      DEPENDS ${file}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND compressed ${copy}.gz)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${compressed})
  set(${outputVariable} ${compressed} PARENT_SCOPE)
endfunction()
