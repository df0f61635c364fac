# Python packages compiled into the binary: py23c and the support package
# (library vantrel_embedded_py). Included from script/legacy/CMakeLists.txt.
# The glob is re-checked at every build, so an added or removed .py file
# regenerates the table as an edited one does.
set(VANTREL_EMBED_PACKAGES
  py23c=${PROJECT_SOURCE_DIR}/tools/py23c/py23c
  legacy23=${CMAKE_CURRENT_LIST_DIR}/support/legacy23)
file(GLOB_RECURSE vantrel_embedded_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/py23c/py23c/*.py
  ${CMAKE_CURRENT_LIST_DIR}/support/legacy23/*.py)
set(vantrel_embedded_table ${CMAKE_CURRENT_BINARY_DIR}/embedded_table.cpp)
add_custom_command(
  OUTPUT ${vantrel_embedded_table}
  COMMAND ${VANTREL_PYTHON} -B ${PROJECT_SOURCE_DIR}/tools/embed_python.py
          ${vantrel_embedded_table} ${CMAKE_CURRENT_LIST_DIR}/embedded_finder.py ${VANTREL_EMBED_PACKAGES}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/embed_python.py ${CMAKE_CURRENT_LIST_DIR}/embedded_finder.py
          ${vantrel_embedded_sources}
  COMMENT "Embedding the Python packages py23c and legacy23"
  VERBATIM)
add_library(vantrel_embedded_py STATIC ${CMAKE_CURRENT_LIST_DIR}/embedded.cpp ${vantrel_embedded_table})
# Only script/: legacy/marshal.h must not hide the host's <marshal.h>.
target_include_directories(vantrel_embedded_py PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantrel_embedded_py PUBLIC vantrel_python)
