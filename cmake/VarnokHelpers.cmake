# Helpers that let any subsystem add a test, a benchmark or a fuzz target in one line.

# What the sanitizers of the test build are told, for tests and fuzz targets alike.
set(VG_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0:allocator_may_return_null=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# vg_register_test(NAME <name> [XVFB] [TIMEOUT <s>] [ENV <k=v...>]): runs the
# executable target <name> under ctest with the sanitizer settings, the test data folder
# and a platform plugin (offscreen, or a real X server through xvfb-run for XVFB), within
# TIMEOUT seconds (default 300), each test function within 20 s less.
function(vg_register_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "ENV" ${ARGN})
  set(_env ${VG_SANITIZER_ENV}
           "VG_TEST_DATA=${CMAKE_SOURCE_DIR}/tests"
           "VG_BUILD_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  if(T_XVFB)
    add_test(NAME ${T_NAME} COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The test's own limit per test function, 20 s inside ctest's: a function that hangs
  # is named in the test's log before ctest ends the process (the toolkit's default of
  # 5 minutes would come after ctest's kill in every test with a shorter TIMEOUT).
  math(EXPR _function_ms "(${T_TIMEOUT} - 20) * 1000")
  list(APPEND _env "QTEST_FUNCTION_TIMEOUT=${_function_ms}")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# vg_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [CORE] [LOGIC] [XVFB]
#             [TIMEOUT <s>] [ENV <k=v...>])
# CORE tests link the headless core library alone, LOGIC tests the logic tier (and the
# core below it), others the widget library; each links the test helpers of its tier
# (tests/support) unless NOSUPPORT. Every test runs on the offscreen platform, XVFB
# tests in a real X server through xvfb-run.
function(vg_add_test)
  cmake_parse_arguments(T "CORE;LOGIC;GUI;XVFB;NOSUPPORT" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_GUI)
    message(FATAL_ERROR "vg_add_test(${T_NAME}): there is no GUI flag; every test runs on the "
                        "offscreen platform unless it says XVFB")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_CORE)
    set(_tier core)
    target_link_libraries(${T_NAME} PRIVATE varnokcore Qt6::Test ${T_LIBS})
  elseif(T_LOGIC)
    set(_tier gui)
    target_link_libraries(${T_NAME} PRIVATE varnoklogic Qt6::Test ${T_LIBS})
  else()
    set(_tier widgets)
    target_link_libraries(${T_NAME} PRIVATE varnokgui Qt6::Test ${T_LIBS})
  endif()
  if(NOT T_NOSUPPORT)
    target_link_libraries(${T_NAME} PRIVATE vgtestsupport_${_tier})
  endif()
  set(_flags)
  if(T_XVFB)
    list(APPEND _flags XVFB)
  endif()
  if(T_TIMEOUT)
    list(APPEND _flags TIMEOUT ${T_TIMEOUT})
  endif()
  vg_register_test(NAME ${T_NAME} ${_flags} ENV ${T_ENV})
endfunction()

# vg_add_bench(NAME <name> SOURCES <files...> [LIBS <libs...>]): built with the tests, run by hand.
function(vg_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE varnokgui ${B_LIBS})
endfunction()

# vg_add_fuzz(NAME <name> SOURCES <files...> [LIBS <libs...>] [CORE] [SECONDS <s>]):
# a libFuzzer target, also run briefly by ctest. CORE targets link the headless core
# library alone.
function(vg_add_fuzz)
  cmake_parse_arguments(F "CORE" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  if(F_CORE)
    target_link_libraries(${F_NAME} PRIVATE varnokcore ${F_LIBS})
  else()
    target_link_libraries(${F_NAME} PRIVATE varnokgui ${F_LIBS})
  endif()
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  set(_corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${_corpus})
  # A fixed seed: every run of the suite tries the same inputs in the same order, so a
  # pass does not depend on luck (longer, randomly seeded runs are done by hand).
  # Seeds kept beside the sources (fuzz/seeds/<target>) are read after the corpus that
  # a run grows; they are never written.
  set(_seeds)
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${F_NAME})
    set(_seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${F_NAME})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -seed=1 -max_total_time=${F_SECONDS} -rss_limit_mb=4096 -timeout=20 ${_corpus} ${_seeds})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 300
    ENVIRONMENT "${VG_SANITIZER_ENV};QT_QPA_PLATFORM=offscreen")
endfunction()
