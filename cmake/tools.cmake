# Companion tools: the output file as a CSV table and as an SVG picture, the
# merge of outputs of runs on some chromosomes, and the QTL scan. Above the
# core (and its reader of the output file) they share the QTL model and the
# drawing.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(Threads REQUIRED)
# The pictures are rendered as PNG in the process by librsvg onto cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
file(GLOB TOOLS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/qtl/*.cpp
  ${CMAKE_SOURCE_DIR}/src/drawing/*.cpp
  ${CMAKE_SOURCE_DIR}/src/report/*.cpp)
add_library(originprob_tools STATIC ${TOOLS_SOURCES})
target_link_libraries(originprob_tools PUBLIC originprob_core Threads::Threads PRIVATE Eigen3::Eigen PkgConfig::RSVG)
# Eigen's own threading stays off: the scan divides its work itself.
target_compile_definitions(originprob_tools PRIVATE EIGEN_DONT_PARALLELIZE)

add_executable(originprob-csv ${CMAKE_SOURCE_DIR}/src/programs/csv.cpp)
target_link_libraries(originprob-csv PRIVATE originprob_tools)
add_executable(originprob-plot ${CMAKE_SOURCE_DIR}/src/programs/plot.cpp)
target_link_libraries(originprob-plot PRIVATE originprob_tools)
# The merge and the scan parse their command lines with CLI11 (header only).
find_path(CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
add_executable(originprob-merge ${CMAKE_SOURCE_DIR}/src/programs/merge.cpp)
target_include_directories(originprob-merge PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-merge PRIVATE originprob_tools)
add_executable(originprob-scan ${CMAKE_SOURCE_DIR}/src/programs/qtlscan.cpp)
target_include_directories(originprob-scan PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-scan PRIVATE originprob_tools)

# The test programs of the folders above the core (the programs, the QTL model,
# the drawing, the main program's command line) are made after the fragments
# are read: link them to the tools and tell them where the tools are, once the
# whole directory has been processed.
function(originprob_tools_testsetup)
  foreach(part programs qtl drawing outputfile commandline)
    if(TARGET test_${part})
      target_link_libraries(test_${part} PRIVATE originprob_tools)
      target_compile_definitions(test_${part} PRIVATE
        ORIGINPROB_CSV_BIN="$<TARGET_FILE:originprob-csv>"
        ORIGINPROB_PLOT_BIN="$<TARGET_FILE:originprob-plot>"
        ORIGINPROB_MERGE_BIN="$<TARGET_FILE:originprob-merge>"
        ORIGINPROB_SCAN_BIN="$<TARGET_FILE:originprob-scan>")
      add_dependencies(test_${part} originprob-csv originprob-plot originprob-merge originprob-scan)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL originprob_tools_testsetup)
