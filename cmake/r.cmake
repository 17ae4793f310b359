# The R package of r/: its tests install it into a temporary library and read
# the output of the built programs into R/qtl (r/tests/run.sh). The test is
# skipped where R or R/qtl is not installed. Added once the whole directory
# has been processed (testing is enabled and the tools are defined by then).
function(originprob_r_testsetup)
  if(ORIGINPROB_TESTS)
    add_test(NAME RPackage.ReadsOutputIntoRqtl
             COMMAND ${CMAKE_SOURCE_DIR}/r/tests/run.sh $<TARGET_FILE:originprob> $<TARGET_FILE:originprob-scan>)
    set_tests_properties(RPackage.ReadsOutputIntoRqtl PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_r_testsetup)
