# The sex chromosome against R/qtl: tests/rqtl/xchromosome.sh runs the built
# program and R/qtl's calc.genoprob on simulated inbred crosses with an X
# (XY and ZW). Skipped where R or R/qtl is not installed. Added once the whole
# directory has been processed (testing is enabled and the program defined).
function(originprob_xrqtl_testsetup)
  if(ORIGINPROB_TESTS)
    add_test(NAME RqtlX.OriginProbabilitiesOfTheSexChromosome
             COMMAND ${CMAKE_SOURCE_DIR}/tests/rqtl/xchromosome.sh $<TARGET_FILE:originprob>)
    set_tests_properties(RqtlX.OriginProbabilitiesOfTheSexChromosome PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_xrqtl_testsetup)
