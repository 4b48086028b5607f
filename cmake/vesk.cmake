# vesk_library(NAME FOLDER [DEPS ...] [PRIVATE_DEPS ...]): one static library
# from every source below FOLDER (sub-folders that hold libraries of their own
# are excluded with EXCLUDE). PRIVATE_DEPS are linked but their headers are not
# passed on, so code outside the library cannot include them. A folder without sources yet gives an INTERFACE library, so that the
# dependency chain stays whole while subsystems are still empty.
function(vesk_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${ex}/")
  endforeach()
  # Code for one instruction set lives in its own file, named after the set,
  # and only that file is compiled with the set's flags. Its loops start on
  # 32 bytes: the kernels' speed then no longer moves by ~10 % with where an
  # unrelated change puts them (seen with a constant changed elsewhere).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    foreach(source IN LISTS sources)
      foreach(set IN ITEMS sse2 ssse3 avx2 avx512bw)
        if(source MATCHES "_${set}\\.cpp$")
          set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-m${set};-falign-loops=32")
        endif()
      endforeach()
    endforeach()
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    # The engine's own code names nothing twice in nested scopes.
    target_compile_options(${name} PRIVATE -Wshadow)
    # The tests spend their time in the engine, which runs slowly unoptimised
    # under the sanitizers; -O1 keeps every check.
    if(VESK_SANITIZE)
      target_compile_options(${name} PRIVATE -O1)
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
      target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Pixel loops and the rasteriser are compiled with optimisation even in debug
# and sanitizer builds; unoptimised they are too slow to test over every format.
# SANITIZED_AT_O1: under the sanitizers the library keeps the -O1 every library
# has there (for code whose instrumented -O2 build costs far more than its
# tests gain).
function(vesk_optimize_always name)
  cmake_parse_arguments(ARG "SANITIZED_AT_O1" "" "" ${ARGN})
  get_target_property(type ${name} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT (VESK_SANITIZE AND ARG_SANITIZED_AT_O1))
    target_compile_options(${name} PRIVATE -O2)
  endif()
endfunction()
