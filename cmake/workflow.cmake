# The per-chromosome workflow of workflow/ runs the program and the companion
# tools of the build tree; its test (tests/workflow/) is told where they are
# once the whole directory has been processed.
function(originprob_workflow_testsetup)
  if(TARGET test_workflow)
    target_compile_definitions(test_workflow PRIVATE TOOLS_DIR="$<TARGET_FILE_DIR:originprob-merge>")
    add_dependencies(test_workflow originprob-merge originprob-csv originprob-plot originprob-scan)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_workflow_testsetup)
