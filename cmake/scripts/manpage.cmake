# Makes the manual page of a program from its --help with help2man:
#   cmake -DHELP2MAN=... -DPROGRAM=path -DNAME=name -DPAGE=out.1 -P manpage.cmake
# Without help2man, or when the program gives no help, the page points to --help.
get_filename_component(dir ${PAGE} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(made FALSE)
if(HELP2MAN)
  execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=originprob
            "--name=a companion program of originprob" --output=${PAGE} ${PROGRAM}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0 AND EXISTS ${PAGE})
    set(made TRUE)
  endif()
endif()
if(NOT made)
  string(TOUPPER ${NAME} title)
  file(WRITE ${PAGE} ".TH ${title} 1 \"\" \"originprob\" \"User Commands\"\n"
                     ".SH NAME\n${NAME} \\- a companion program of originprob\n"
                     ".SH DESCRIPTION\nRun\n.B ${NAME} \\-\\-help\nfor its usage and options.\n"
                     ".SH \"SEE ALSO\"\n.BR originprob (1)\n")
endif()
