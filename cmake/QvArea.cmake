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
#
# Every target these make is compiled with a precompiled header of the standard-library, Qt
# and GoogleTest headers most sources include. There is one per kind of target (core, gui,
# quick, test, test_gui), compiled once and reused by every target of that kind, so an
# area gets it without asking. Only headers from outside the tree go in: they never change
# between clones, which keeps the header, and with it every unit using it, hitting ccache
# from a fresh clone.
#
# They are on by default only with Clang, which reads a precompiled header lazily. GCC
# maps the whole header (170 to 270 MB here) into every unit, and the page faults cost more
# than the parsing they save, so a GCC build is cheaper without them (-DQV_PCH=ON to try).

set_property(GLOBAL PROPERTY QV_QML_PLUGINS "")

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  option(QV_PCH "Build with the shared precompiled headers" ON)
else()
  option(QV_PCH "Build with the shared precompiled headers" OFF)
endif()

set(QV_PCH_core_LIBS Qt6::Core)
set(QV_PCH_core
  <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <memory> <mutex> <optional>
  <string> <utility> <variant> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QLoggingCategory> <QMap> <QMutex> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>)
# Libraries that draw but are not views: colours, fonts, images, never Qt Quick.
set(QV_PCH_gui_LIBS Qt6::Gui)
set(QV_PCH_gui ${QV_PCH_core} <QColor> <QFont> <QGuiApplication> <QImage> <QPainter>)
set(QV_PCH_quick_LIBS Qt6::Gui Qt6::Qml Qt6::Quick)
set(QV_PCH_quick ${QV_PCH_gui} <QQmlEngine> <QQuickItem> <QQuickWindow> <QtQml/qqml.h>)
# QtTest's own headers stay out: they test a macro that differs per test folder
# (QT_TESTCASE_BUILDDIR), which would make the compiler refuse the shared header.
set(QV_PCH_test_LIBS Qt6::Core GTest::gtest GTest::gmock)
set(QV_PCH_test ${QV_PCH_core} <QCoreApplication> <QTemporaryDir> <QThread> <gtest/gtest.h> <gmock/gmock.h>)
set(QV_PCH_test_gui_LIBS Qt6::Gui Qt6::Qml Qt6::Quick GTest::gtest GTest::gmock)
set(QV_PCH_test_gui ${QV_PCH_quick} <QCoreApplication> <QTemporaryDir> <QThread> <gtest/gtest.h> <gmock/gmock.h>)

# Gives <target> the shared precompiled header of <kind>, making its holder on first use.
# The holder is a static library of one empty source, so its flags are those of any
# library or test here (-fPIC from Qt) and the compiler accepts its header for all of them.
function(qv_use_precompiled_headers target kind)
  if(NOT QV_PCH)
    return()
  endif()
  set(holder qv_pch_${kind})
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/pch/${holder}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the ${kind} precompiled header.\n")
    add_library(${holder} STATIC EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${holder} PRIVATE ${QV_PCH_${kind}_LIBS})
    set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(${holder} PRIVATE ${QV_PCH_${kind}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

function(qv_add_library target)
  cmake_parse_arguments(A "QT_GUI" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core ${A_LIBS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(A_QT_GUI)
    qv_use_precompiled_headers(${target} gui)
  else()
    qv_use_precompiled_headers(${target} core)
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
  # Views sit in the area's qml/ folder but are named in the module by their file name alone.
  foreach(f IN LISTS A_QML_FILES)
    get_filename_component(base ${f} NAME)
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${base})
  endforeach()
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
  qv_use_precompiled_headers(${target} quick)
  # Qt makes the module's plugin and its compiled QML as targets of their own.
  foreach(generated IN ITEMS ${target}plugin ${target}_qmlcache)
    if(TARGET ${generated})
      qv_use_precompiled_headers(${generated} quick)
    endif()
  endforeach()
  string(REPLACE "." "_" plugin_class "${A_URI}")
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGINS "${target}plugin")
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGIN_CLASSES "${plugin_class}Plugin")
endfunction()

# Runs moc for <target> only when one of its sources (or the header beside a source) declares
# a meta-object: most test and benchmark binaries have none, and each automoc pass costs a scan
# step and the compile of an empty unit.
function(qv_automoc_only_if_needed target)
  set(needs_moc OFF)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(stem ${path} NAME_WE)
    foreach(candidate IN ITEMS ${path} ${dir}/${stem}.h)
      if(EXISTS ${candidate} AND NOT needs_moc)
        file(STRINGS ${candidate} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|moc_|\\.moc\"")
        if(hits)
          set(needs_moc ON)
        endif()
      endif()
    endforeach()
  endforeach()
  if(NOT needs_moc)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  endif()
endfunction()

# DBUS runs the test on a private session bus of its own (dbus-run-session), where it puts
# the fake services it talks to.
function(qv_add_test name)
  cmake_parse_arguments(A "GUI;DBUS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qv_automoc_only_if_needed(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE qv_test_main_gui ${A_LIBS})
    qv_use_precompiled_headers(${name} test_gui)
  else()
    target_link_libraries(${name} PRIVATE qv_test_main ${A_LIBS})
    qv_use_precompiled_headers(${name} test)
  endif()
  if(A_DBUS)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt6::DBus)
    add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(QV_SANITIZE)
    # Instrumented code runs a few times slower.
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QTWEBENGINE_DISABLE_SANDBOX=1")
endfunction()

function(qv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qv_automoc_only_if_needed(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_LIBS})
  qv_use_precompiled_headers(${name} core)
endfunction()

function(qv_add_fuzz name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  qv_automoc_only_if_needed(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  qv_use_precompiled_headers(${name} core)
  add_dependencies(qv_fuzz_all ${name})
endfunction()
