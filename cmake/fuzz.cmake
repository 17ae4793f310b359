# Fuzz targets (libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer).
# Configure a tree of their own with clang:
#   CXX=clang++ cmake -S . -B build/fuzz -DORIGINPROB_FUZZ=ON -DORIGINPROB_TESTS=OFF
# Every fuzz/fuzz_<name>.cpp becomes the program fuzz_<name>; those of the
# companion programs' files (FUZZ_TOOL_TARGETS) link the tools library too.
option(ORIGINPROB_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(ORIGINPROB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORIGINPROB_FUZZ needs clang++ (configure with CXX=clang++)")
  endif()
  set(FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # The core library is instrumented for coverage and checked by the sanitizers;
  # everything that links it (the program as well) gets the sanitizer runtime.
  target_compile_options(originprob_core PRIVATE -fsanitize=fuzzer-no-link ${FUZZ_SANITIZERS})
  target_link_options(originprob_core INTERFACE -fsanitize=address,undefined)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${FUZZ_SANITIZERS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE originprob_core)
  endforeach()
  # The tools library is defined by a later fragment: it is instrumented and
  # linked once the whole directory has been read.
  set(FUZZ_TOOL_TARGETS fuzz_outputreader fuzz_merge fuzz_phenotypes fuzz_scan)
  function(originprob_fuzz_toolsetup)
    target_compile_options(originprob_tools PRIVATE -fsanitize=fuzzer-no-link ${FUZZ_SANITIZERS})
    foreach(name ${FUZZ_TOOL_TARGETS})
      if(TARGET ${name})
        target_link_libraries(${name} PRIVATE originprob_tools)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL originprob_fuzz_toolsetup)
endif()
