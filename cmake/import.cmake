# The converter originprob-import: its readers and the conversion (src/import)
# as a library of their own, linked to htslib for VCF and BCF, and the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTSLIB REQUIRED IMPORTED_TARGET htslib)
find_path(CLI11_INCLUDE CLI/CLI.hpp REQUIRED)

file(GLOB IMPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/import/*.cpp)
add_library(originprob_import STATIC ${IMPORT_SOURCES})
target_link_libraries(originprob_import PUBLIC originprob_core PRIVATE PkgConfig::HTSLIB)

add_executable(originprob-import ${CMAKE_SOURCE_DIR}/src/programs/import.cpp)
target_include_directories(originprob-import PRIVATE ${CLI11_INCLUDE})
target_link_libraries(originprob-import PRIVATE originprob_import)

# The fuzz targets of the readers (fuzz/fuzz_import_*.cpp) need the library,
# instrumented like the core.
if(ORIGINPROB_FUZZ)
  target_compile_options(originprob_import PRIVATE -fsanitize=fuzzer-no-link ${FUZZ_SANITIZERS})
endif()

# Made once the whole directory has been read: the fuzz targets and the test
# programs of tests/import (the readers) and tests/programs (the program).
function(originprob_import_setup)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target MATCHES "^fuzz_import")
      target_link_libraries(${target} PRIVATE originprob_import)
    endif()
  endforeach()
  if(TARGET test_import)
    target_link_libraries(test_import PRIVATE originprob_import)
    target_compile_definitions(test_import PRIVATE ORIGINPROB_IMPORT_BIN="$<TARGET_FILE:originprob-import>")
    add_dependencies(test_import originprob-import)
  endif()
  if(TARGET test_programs)
    target_compile_definitions(test_programs PRIVATE ORIGINPROB_IMPORT_BIN="$<TARGET_FILE:originprob-import>")
    add_dependencies(test_programs originprob-import)
  endif()
endfunction()
cmake_language(DEFER CALL originprob_import_setup)
