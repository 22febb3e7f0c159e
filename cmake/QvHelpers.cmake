# Common compile settings and small helpers shared by every module.

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wcast-align -Wunused -Woverloaded-virtual -Wdouble-promotion -Wformat=2
  # g++ 12 reports false overlaps inside std::string at -O2 and above (GCC bug 105329), and at -O3 false
  # "may be used uninitialized" inside std::string and std::optional members of aggregates. Clang (the fuzz
  # flavour) knows neither warning.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-maybe-uninitialized>)
if(QV_WERROR)
  target_compile_options(qv_options INTERFACE -Werror)
endif()
target_include_directories(qv_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
if(QV_SANITIZE)
  # GCC 12's flow analysis misreads ASan's instrumentation (std::regex, std::function) as uninitialised use;
  # the warning stays on in the builds without sanitizers.
  # It also misreads the frame allocator of Asio coroutines as a mismatched new/delete.
  target_compile_options(qv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-mismatched-new-delete>)
  target_link_options(qv_options INTERFACE -fsanitize=address,undefined)
endif()
if(QV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage feedback for libFuzzer in every library the fuzz targets link.
  target_compile_options(qv_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(QV_TSAN)
  # GCC's ThreadSanitizer does not model std::atomic_thread_fence and says so wherever Asio's handler memory
  # uses one (-Wtsan); a race TSan then reports through such a fence is to be read with that in mind.
  target_compile_options(qv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Wno-mismatched-new-delete
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(qv_options INTERFACE -fsanitize=thread)
endif()

# A fuzz target of the folder fuzz/<dir>, written in <name>_fuzz.cc: with clang a libFuzzer program <name>_fuzz
# (scripts/fuzz.sh runs it); with another compiler a replay program <name>_replay (fuzz/json/replay_main.cc) that
# runs the same target over the seed inputs, registered as a test.
# Usage: qv_fuzz_target(<name> LIBS <libraries...> SEEDS <files or folders...>)
function(qv_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "" "LIBS;SEEDS")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzz ${name}_fuzz.cc)
    target_link_libraries(${name}_fuzz PRIVATE qv_options ${FUZZ_LIBS})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name}_replay ${name}_fuzz.cc ${CMAKE_SOURCE_DIR}/fuzz/json/replay_main.cc)
    target_link_libraries(${name}_replay PRIVATE qv_options ${FUZZ_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${FUZZ_SEEDS})
  endif()
endfunction()

# Adds every direct or second-level subfolder of DIR that has a CMakeLists.txt.
# Module folders must not add their own subfolders.
function(qv_add_module_dirs dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS LIST_DIRECTORIES false ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file ${lists})
    get_filename_component(module_dir ${list_file} DIRECTORY)
    add_subdirectory(${module_dir})
  endforeach()
endfunction()

# qv_library(name SOURCES a.cc b.cc LIBS dep1 dep2)
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC qv_options ${ARG_LIBS})
endfunction()

# qv_test(name SOURCES a_test.cc LIBS lib1 [LABELS integration] [RESOURCE_LOCK name]) builds a GoogleTest
# program and registers each case with ctest. Tests labelled "integration" need the local services
# (scripts/services.sh). Cases that share a RESOURCE_LOCK (tables they all rewrite) never run at the same time.
function(qv_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qv_options ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  # Tests find the tree and the built programs through these.
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${lock})
endfunction()
