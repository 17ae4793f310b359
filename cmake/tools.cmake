# Companion tools: the output file as a CSV table and as an SVG picture, the
# merge of outputs of runs on some chromosomes, and the QTL scan. They share
# the reader of the output file, which the program itself does not need.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(Threads REQUIRED)
add_library(originprob_tools STATIC
  ${CMAKE_SOURCE_DIR}/src/cli/outputreader.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/svg.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/phenotypes.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/hkscan.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/scanplot.cpp)
target_link_libraries(originprob_tools PUBLIC originprob_core Threads::Threads PRIVATE Eigen3::Eigen)
# Eigen's own threading stays off: the scan divides its work itself.
target_compile_definitions(originprob_tools PRIVATE EIGEN_DONT_PARALLELIZE)

add_executable(originprob-csv ${CMAKE_SOURCE_DIR}/src/cli/csvtool.cpp)
target_link_libraries(originprob-csv PRIVATE originprob_tools)
add_executable(originprob-plot ${CMAKE_SOURCE_DIR}/src/cli/plottool.cpp)
target_link_libraries(originprob-plot PRIVATE originprob_tools)
# The merge and the scan parse their command lines with CLI11 (header only).
find_path(CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
add_executable(originprob-merge ${CMAKE_SOURCE_DIR}/src/cli/mergetool.cpp)
target_include_directories(originprob-merge PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-merge PRIVATE originprob_tools)
add_executable(originprob-scan ${CMAKE_SOURCE_DIR}/src/cli/scantool.cpp)
target_include_directories(originprob-scan PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-scan PRIVATE originprob_tools)

# The test program of tests/tools/ is made after the fragments are read: tell it
# where the tools are, once the whole directory has been processed.
function(originprob_tools_testsetup)
  if(TARGET test_tools)
    target_link_libraries(test_tools PRIVATE originprob_tools)
    target_compile_definitions(test_tools PRIVATE
      ORIGINPROB_CSV_BIN="$<TARGET_FILE:originprob-csv>"
      ORIGINPROB_PLOT_BIN="$<TARGET_FILE:originprob-plot>"
      ORIGINPROB_MERGE_BIN="$<TARGET_FILE:originprob-merge>"
      ORIGINPROB_SCAN_BIN="$<TARGET_FILE:originprob-scan>")
    add_dependencies(test_tools originprob-csv originprob-plot originprob-merge originprob-scan)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_tools_testsetup)
