# Helpers shared by every area, test, benchmark and fuzz target.
#
#   qv_add_library(<target> [QT_GUI] SOURCES ... [LIBS ...])
#     A static library of one area. Without QT_GUI it may link only Qt Core/Network
#     (core code: models, stores, engines, parsers, servers); the check below enforces that.
#   qv_add_qml_module(<target> URI Qv.<Area> [SOURCES ...] [QML_FILES ...] [RESOURCES ...] [LIBS ...])
#     The area's views: a static library plus its QML module, linked into the app as
#     <target>plugin and imported there with Q_IMPORT_QML_PLUGIN.
#   qv_add_test(<name> [GUI] SOURCES ... [LIBS ...])
#   qv_add_bench(<name> SOURCES ... [LIBS ...])
#   qv_add_fuzz(<name> SOURCES ... [LIBS ...] [SECONDS n])

set_property(GLOBAL PROPERTY QV_QML_PLUGINS "")

function(qv_add_library target)
  cmake_parse_arguments(A "QT_GUI" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core ${A_LIBS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(NOT A_QT_GUI)
    foreach(lib IN LISTS A_LIBS)
      if(lib MATCHES "^Qt6::(Gui|Quick|Qml|Widgets|Svg|QuickControls2)$")
        message(FATAL_ERROR "${target} is core code and may not link ${lib}")
      endif()
    endforeach()
  endif()
endfunction()

function(qv_add_qml_module target)
  cmake_parse_arguments(A "" "URI" "SOURCES;QML_FILES;RESOURCES;LIBS" ${ARGN})
  qt_add_library(${target} STATIC)
  string(REPLACE "." "/" uri_path "${A_URI}")
  qt_add_qml_module(${target}
    URI ${A_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${QV_QML_OUTPUT_DIR}/${uri_path}
    SOURCES ${A_SOURCES}
    QML_FILES ${A_QML_FILES}
    RESOURCES ${A_RESOURCES}
    NO_PLUGIN_OPTIONAL)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick ${A_LIBS})
  string(REPLACE "." "_" plugin_class "${A_URI}")
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGINS "${target}plugin")
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGIN_CLASSES "${plugin_class}Plugin")
endfunction()

function(qv_add_test name)
  cmake_parse_arguments(A "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE qv_test_main_gui ${A_LIBS})
  else()
    target_link_libraries(${name} PRIVATE qv_test_main ${A_LIBS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QTWEBENGINE_DISABLE_SANDBOX=1")
endfunction()

function(qv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_LIBS})
endfunction()

function(qv_add_fuzz name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qv_fuzz_all ${name})
endfunction()
