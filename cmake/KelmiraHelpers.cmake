# Shared build helpers: one static library per layer, one test binary per layer,
# and byte embedding of files (migrations, the built web interface).

# Warnings fail the build only where asked (the project's own test command):
# a newer compiler's new warning must not break a user's build.
option(KELMIRA_WERROR "Treat compiler warnings as errors" OFF)
set(KELMIRA_WARNINGS -Wall -Wextra -Wpedantic)
if(KELMIRA_WERROR)
  list(APPEND KELMIRA_WARNINGS -Werror)
endif()
# g++ 12 at -O3 reports overlapping copies (-Wrestrict) inside libstdc++'s
# own std::string code where a string is assigned or built from a literal
# (a known false positive, GCC bug 105329); the Release build hits it at six
# unrelated places in the tests alone. The warning is off for g++ 12 and
# older only; newer compilers keep it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KELMIRA_WARNINGS -Wno-restrict)
endif()

# Include paths follow the layers. The project root is on no include path:
# each library's headers are staged, as symbolic links, under
# ${KELMIRA_HEADER_ROOT}/<target>/ with their path from the project root
# (.../internal/domain/error.h), and that folder is the one include path the
# library exports. A file therefore sees the headers of its own library and
# of the libraries it links, and an include from a layer its library does not
# link (the store reaching up into the services, say) fails to build.
# Test-support headers (*_test_support.h, *_fixture.h, *_for_test.h) are
# left out of their library's folder and staged for the tests alone
# (kelmira_test_support). Adding a header re-runs the configuration.
set(KELMIRA_HEADER_ROOT ${PROJECT_BINARY_DIR}/include)
set(KELMIRA_TEST_SUPPORT_HEADER "(_test_support|_fixture|_for_test)\\.h$")

if(KELMIRA_BUILD_TESTS AND NOT TARGET kelmira_test_support)
  add_library(kelmira_test_support INTERFACE)
endif()

# kelmira_stage_headers(TARGET <target> SCOPE <PUBLIC|INTERFACE> [FOLDER <dir>] [ALL])
# Stages the *.h of FOLDER (default: the current source folder; not its
# subfolders) for TARGET and puts them on its include path in SCOPE. Without
# ALL the test-support headers go to the tests' include path instead.
function(kelmira_stage_headers)
  cmake_parse_arguments(ARG "ALL" "TARGET;SCOPE;FOLDER" "" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${ARG_FOLDER})
  file(GLOB headers CONFIGURE_DEPENDS ${ARG_FOLDER}/*.h)
  set(stage ${KELMIRA_HEADER_ROOT}/${ARG_TARGET})
  set(test_stage ${KELMIRA_HEADER_ROOT}/${ARG_TARGET}_test_support)
  # Rebuilt from scratch so that a removed or renamed header leaves no link.
  file(REMOVE_RECURSE ${stage} ${test_stage})
  file(MAKE_DIRECTORY ${stage}/${rel})
  set(test_headers FALSE)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    if(NOT ARG_ALL AND name MATCHES "${KELMIRA_TEST_SUPPORT_HEADER}")
      if(TARGET kelmira_test_support)
        file(MAKE_DIRECTORY ${test_stage}/${rel})
        file(CREATE_LINK ${header} ${test_stage}/${rel}/${name} SYMBOLIC)
        set(test_headers TRUE)
      endif()
    else()
      file(CREATE_LINK ${header} ${stage}/${rel}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${ARG_TARGET} ${ARG_SCOPE} ${stage})
  if(test_headers)
    target_include_directories(kelmira_test_support INTERFACE ${test_stage})
  endif()
endfunction()

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (a
# build folder of its own; scripts/test.sh builds kelmira_unit_tests there and
# runs the tests labelled unit). Every finding stops the test that made it.
option(KELMIRA_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(KELMIRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every unit test executable, so that one target builds them all.
if(KELMIRA_BUILD_TESTS)
  add_custom_target(kelmira_unit_tests)
endif()

# kelmira_library(NAME <name> [SOURCES ...] [GLOB] DEPS ... [PRIVATE_DEPS ...])
# With GLOB every *.cc of the current folder except *_test.cc joins SOURCES.
# DEPS are the libraries whose headers the library's own headers include;
# PRIVATE_DEPS those only its sources use.
function(kelmira_library)
  cmake_parse_arguments(ARG "GLOB" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
    list(FILTER globbed EXCLUDE REGEX "_test\\.cc$")
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    # Headers only (for example a layer of interfaces).
    add_library(kelmira_${ARG_NAME} INTERFACE)
    kelmira_stage_headers(TARGET kelmira_${ARG_NAME} SCOPE INTERFACE)
    target_link_libraries(kelmira_${ARG_NAME} INTERFACE ${ARG_DEPS})
    add_library(kelmira::${ARG_NAME} ALIAS kelmira_${ARG_NAME})
    return()
  endif()
  add_library(kelmira_${ARG_NAME} STATIC ${sources})
  add_library(kelmira::${ARG_NAME} ALIAS kelmira_${ARG_NAME})
  kelmira_stage_headers(TARGET kelmira_${ARG_NAME} SCOPE PUBLIC)
  target_compile_options(kelmira_${ARG_NAME} PRIVATE ${KELMIRA_WARNINGS})
  target_link_libraries(kelmira_${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kelmira_test(NAME <name> [SOURCES ...] [GLOB] DEPS ... [LABELS ...] [TIMEOUT s])
# With GLOB every *_test.cc of the current folder joins SOURCES.
function(kelmira_test)
  if(NOT KELMIRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GLOB" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_compile_options(${ARG_NAME} PRIVATE ${KELMIRA_WARNINGS})
  # Tables of cases shared with the interface's tests (testdata/cases).
  target_compile_definitions(${ARG_NAME} PRIVATE KELMIRA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} kelmira_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if("unit" IN_LIST ARG_LABELS)
    add_dependencies(kelmira_unit_tests ${ARG_NAME})
  endif()
  gtest_discover_tests(${ARG_NAME}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kelmira_embed(TARGET <lib> SYMBOL <name> BASE_DIR <dir> FILES <abs paths...> [DEPENDS ...] [HEADERS])
# Builds a static library whose one function, <name>(), returns every file's
# path relative to BASE_DIR with its exact bytes. The bytes are pulled in by
# the assembler's .incbin, so large files cost nothing at configure time.
# With HEADERS the current folder's headers (the one declaring <name>) are
# staged as the library's own.
function(kelmira_embed)
  cmake_parse_arguments(ARG "HEADERS" "TARGET;SYMBOL;BASE_DIR" "FILES;DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SYMBOL}_embed.cc)
  set(body "// Generated by kelmira_embed; do not edit.\n#include \"internal/platform/embedded/embedded.h\"\n\n")
  string(APPEND body "namespace kelmira::embedded {\n")
  set(index 0)
  set(entries "")
  foreach(file IN LISTS ARG_FILES)
    file(RELATIVE_PATH rel ${ARG_BASE_DIR} ${file})
    set(sym "${ARG_SYMBOL}_${index}")
    string(APPEND body "extern \"C\" const unsigned char ${sym}_begin[];\nextern \"C\" const unsigned char ${sym}_end[];\n")
    string(APPEND body "__asm__(\".section .rodata\\n.balign 16\\n.global ${sym}_begin\\n${sym}_begin:\\n.incbin \\\"${file}\\\"\\n.global ${sym}_end\\n${sym}_end:\\n.byte 0\\n.previous\\n\");\n")
    string(APPEND entries "      {\"${rel}\", std::string_view(reinterpret_cast<const char*>(${sym}_begin), static_cast<std::size_t>(${sym}_end - ${sym}_begin))},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND body "\nconst std::vector<File>& ${ARG_SYMBOL}() {\n  static const std::vector<File> files = {\n${entries}  };\n  return files;\n}\n\n}  // namespace kelmira::embedded\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${body}" @ONLY)
  add_library(${ARG_TARGET} STATIC ${out})
  target_link_libraries(${ARG_TARGET} PUBLIC kelmira::embedded)
  if(ARG_HEADERS)
    kelmira_stage_headers(TARGET ${ARG_TARGET} SCOPE PUBLIC ALL)
  endif()
  # .incbin dependencies are invisible to the compiler's dependency scan.
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${ARG_FILES};${ARG_DEPENDS}")
endfunction()
