# Installing: the program, the companion tools and a manual page for each under
# the prefix, in the usual folders:
#   cmake --install BUILD --prefix DIR   (DIR/bin, DIR/share/man/man1)
# The pages are docs/man/NAME.1. A program without a page of its own there gets
# one made from its --help by help2man at build time (or a short pointer to
# --help where help2man is missing).
include(GNUInstallDirs)

function(originprob_install)
  set(programs originprob originprob-csv originprob-plot originprob-merge)
  # Programs that other parts of the tree add when they are there.
  foreach(optional originprob-scan originprob-qc originprob-import)
    if(TARGET ${optional})
      list(APPEND programs ${optional})
    endif()
  endforeach()
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  find_program(HELP2MAN help2man)
  foreach(program ${programs})
    set(page ${CMAKE_SOURCE_DIR}/docs/man/${program}.1)
    if(NOT EXISTS ${page})
      set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
                -DNAME=${program} -DPAGE=${page} -P ${CMAKE_SOURCE_DIR}/cmake/scripts/manpage.cmake
        DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/scripts/manpage.cmake
        VERBATIM)
      add_custom_target(man-${program} ALL DEPENDS ${page})
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  # The test of tests/install/ installs into a folder of its own and checks what is there.
  if(TARGET test_install)
    string(REPLACE ";" " " names "${programs}")
    target_compile_definitions(test_install PRIVATE
      ORIGINPROB_BUILD_DIR="${CMAKE_BINARY_DIR}"
      ORIGINPROB_PROGRAMS="${names}"
      ORIGINPROB_BINDIR="${CMAKE_INSTALL_BINDIR}"
      ORIGINPROB_MANDIR="${CMAKE_INSTALL_MANDIR}")
    add_dependencies(test_install ${programs})
  endif()
endfunction()
cmake_language(DEFER CALL originprob_install)
