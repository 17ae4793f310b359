# Companion tools: the output file as a CSV table and as an SVG picture, and
# the merge of outputs of runs on some chromosomes. They share the reader of
# the output file, which the program itself does not need.
add_library(originprob_tools STATIC ${CMAKE_SOURCE_DIR}/src/cli/outputreader.cpp ${CMAKE_SOURCE_DIR}/src/cli/svg.cpp)
target_link_libraries(originprob_tools PUBLIC originprob_core)

add_executable(originprob-csv ${CMAKE_SOURCE_DIR}/src/cli/csvtool.cpp)
target_link_libraries(originprob-csv PRIVATE originprob_tools)
add_executable(originprob-plot ${CMAKE_SOURCE_DIR}/src/cli/plottool.cpp)
target_link_libraries(originprob-plot PRIVATE originprob_tools)
# The merge parses its command line with CLI11 (header only).
find_path(CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
add_executable(originprob-merge ${CMAKE_SOURCE_DIR}/src/cli/mergetool.cpp)
target_include_directories(originprob-merge PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-merge PRIVATE originprob_tools)

# The test program of tests/tools/ is made after the fragments are read: tell it
# where the tools are, once the whole directory has been processed.
function(originprob_tools_testsetup)
  if(TARGET test_tools)
    target_link_libraries(test_tools PRIVATE originprob_tools)
    target_compile_definitions(test_tools PRIVATE
      ORIGINPROB_CSV_BIN="$<TARGET_FILE:originprob-csv>"
      ORIGINPROB_PLOT_BIN="$<TARGET_FILE:originprob-plot>"
      ORIGINPROB_MERGE_BIN="$<TARGET_FILE:originprob-merge>")
    add_dependencies(test_tools originprob-csv originprob-plot originprob-merge)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_tools_testsetup)
