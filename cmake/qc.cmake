# The records of a run (its tables of genotype changes and QC, the run record
# beside its output) and originprob-qc, the information content of an output
# file along the genome.
file(GLOB RUNRECORD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/runrecord/*.cpp)
add_library(originprob_runrecord STATIC ${RUNRECORD_SOURCES})
target_link_libraries(originprob_runrecord PUBLIC originprob_core)
target_link_libraries(originprob PRIVATE originprob_runrecord)

file(GLOB QC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/qc/*.cpp)
add_executable(originprob-qc ${CMAKE_SOURCE_DIR}/src/programs/qc.cpp ${QC_SOURCES})
target_link_libraries(originprob-qc PRIVATE originprob_tools originprob_runrecord)

# The merge writes the record of the merged file; the test programs of the
# records and of the programs link the records and know where originprob-qc is.
function(originprob_qc_setup)
  if(TARGET originprob-merge)
    target_link_libraries(originprob-merge PRIVATE originprob_runrecord)
    target_compile_definitions(originprob-merge PRIVATE ORIGINPROB_VERSION="${PROJECT_VERSION}")
  endif()
  foreach(part runrecord programs)
    if(TARGET test_${part})
      target_link_libraries(test_${part} PRIVATE originprob_runrecord)
      target_compile_definitions(test_${part} PRIVATE ORIGINPROB_QC_BIN="$<TARGET_FILE:originprob-qc>")
      add_dependencies(test_${part} originprob-qc)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL originprob_qc_setup)
