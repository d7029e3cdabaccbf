# Helpers that let any subsystem add a test, a benchmark or a fuzz target in one line.

# vg_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [GUI] [XVFB] [TIMEOUT <s>] [ENV <k=v...>])
# GUI tests run on the offscreen platform; XVFB tests in a real X server through xvfb-run.
function(vg_add_test)
  cmake_parse_arguments(T "GUI;XVFB;NOSUPPORT" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT T_NOSUPPORT)
    target_link_libraries(${T_NAME} PRIVATE vgtestsupport)
  endif()
  target_link_libraries(${T_NAME} PRIVATE varnokgui Qt6::Test ${T_LIBS})
  set(_env "ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0:allocator_may_return_null=1"
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
           "VG_TEST_DATA=${CMAKE_SOURCE_DIR}/tests"
           "VG_BUILD_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  if(T_XVFB)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(T_GUI OR T_XVFB)
    if(NOT T_XVFB)
      list(APPEND _env "QT_QPA_PLATFORM=offscreen")
    endif()
  else()
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# In a private build narrowed to a few folders, other subsystems' benchmarks and fuzz
# targets may miss their code: build them only on request there.
function(vg_exclude_when_narrowed target)
  if(NOT "${VG_FOLDERS}" STREQUAL "${VG_ALL_FOLDERS}")
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# vg_add_bench(NAME <name> SOURCES <files...> [LIBS <libs...>]): built with the tests, run by hand.
function(vg_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE varnokgui ${B_LIBS})
  vg_exclude_when_narrowed(${B_NAME})
endfunction()

# vg_add_fuzz(NAME <name> SOURCES <files...> [LIBS <libs...>] [SECONDS <s>]):
# a libFuzzer target, also run briefly by ctest.
function(vg_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE varnokgui ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  vg_exclude_when_narrowed(${F_NAME})
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  set(_corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${_corpus})
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=4096 -timeout=20 ${_corpus})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1;QT_QPA_PLATFORM=offscreen")
endfunction()
