# Builds the web interface into OUT_DIR (cmake -P; NPM, FRONTEND_DIR and
# OUT_DIR given with -D). Installs the npm packages first when node_modules is
# missing or older than package-lock.json, and fails unless exactly the four
# embedded files come out.
foreach(var NPM FRONTEND_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_interface.cmake: ${var} is not set")
  endif()
endforeach()

set(installed "${FRONTEND_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${installed}" OR "${FRONTEND_DIR}/package-lock.json" IS_NEWER_THAN "${installed}")
  message(STATUS "Installing the interface's npm packages (npm ci)")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY "${FRONTEND_DIR}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${result})")
  endif()
endif()

execute_process(
  COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
  WORKING_DIRECTORY "${FRONTEND_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm run build failed (${result})")
endif()

file(GLOB_RECURSE produced LIST_DIRECTORIES false RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT produced)
set(expected assets/app.css assets/app.js icon.png index.html)
if(NOT produced STREQUAL expected)
  message(FATAL_ERROR "the interface build must produce exactly ${expected}, got: ${produced}")
endif()
