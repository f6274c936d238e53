# Precompiled Qt headers for every library and program of the tree.
#
# Parsing the Qt headers a source includes is about half of the processor time of a library's source and a
# third of a test's, and a tree has some five hundred of them. Each program has only one or two sources, so a
# precompiled header of its own would cost more than it saves: every target reuses one of two, made once per
# tree. Test programs reuse the one with the test library's headers; the libraries and other programs, the one
# without.
#
# GCC uses a precompiled header only where the macros it was made with are defined alike and nothing the
# header tests is defined differently; elsewhere it parses the headers as before and warns
# (-Winvalid-pch). So the hosts are made with the macros every user of them has: Qt's core module's and
# quillo_options' for the one, and those of the test support library, which every test links, for the other.
# No Qt header outside the test library tests a module's QT_<MODULE>_LIB, so targets that link more
# modules can use either.
#
# The fuzz tree (clang) goes without: clang takes a precompiled header through -Xclang arguments, whose
# absolute paths the compiler cache cannot make relative, so a clean clone would be served nothing.
option(QUILLO_PRECOMPILED_HEADERS "Precompile the Qt headers most sources include" ON)

# The headers of Qt's core, GUI and widget modules that at least a few of the libraries' sources include,
# and what those include in turn: nearly every source's Qt headers. Headers of other modules stay out, as
# most targets do not link them.
set(quillo_pch_headers
  <QAction> <QApplication> <QBrush> <QByteArray> <QCloseEvent> <QColor> <QCoreApplication> <QDataStream>
  <QDateTime> <QDeadlineTimer> <QDesktopServices> <QDialog> <QDir> <QDropEvent> <QElapsedTimer> <QEventLoop>
  <QFile> <QFileInfo> <QFont> <QFrame> <QFuture> <QFutureWatcher> <QGraphicsItem> <QGraphicsScene>
  <QGraphicsSceneContextMenuEvent> <QGraphicsSceneMouseEvent> <QGuiApplication> <QHash> <QImage>
  <QImageReader> <QJsonArray> <QJsonDocument> <QJsonObject> <QKeyEvent> <QLabel> <QLineEdit> <QList> <QMap>
  <QMenu> <QMouseEvent> <QMutex> <QMutexLocker> <QObject> <QPainter> <QPainterPath> <QPair> <QPen> <QPixmap>
  <QPoint> <QPointF> <QPointer> <QPropertyAnimation> <QRect> <QRecursiveMutex> <QRegularExpression>
  <QResizeEvent> <QSaveFile> <QScreen> <QSemaphore> <QSet> <QSharedPointer> <QSize> <QSlider>
  <QStandardPaths> <QString> <QStringList> <QThread> <QThreadPool> <QTimer> <QToolButton> <QUndoStack>
  <QUrl> <QVariant> <QWaitCondition> <QWidget> <QtGlobal> <QtMath>)
# What the tests include beyond those, most of all the test library itself.
set(quillo_pch_test_headers
  <QAbstractButton> <QBuffer> <QMessageBox> <QProcess> <QProgressBar> <QPushButton> <QRandomGenerator>
  <QScopeGuard> <QSettings> <QSignalSpy> <QTemporaryDir> <QTest> <QTranslator> <QUrlQuery> <QWheelEvent>
  <QtEndian>)

# Whether target links name, directly or through the libraries it links publicly: the links that carry a
# library's macros and flags to its user.
function(quillo_links_to target name out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<LINK_ONLY:")
        continue()
      endif()
      if(link STREQUAL name)
        set(found TRUE)
      endif()
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets defined in dir and the folders below it.
function(quillo_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quillo_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The sanitized tree compiles the test programs' own sources without optimisation. With the sanitizers'
# checks, optimising a test's many small functions is most of its compile time (a third to nearly half), while
# the code under test, in the libraries, stays optimised as the sanitizers' authors advise; a test's own
# code does little the suite waits for.
set(quillo_test_program_options)
if(QUILLO_SANITIZE)
  set(quillo_test_program_options -O0)
endif()

# Called once, after every target is defined.
function(quillo_precompile_headers)
  if(QUILLO_FUZZ)
    return()
  endif()
  set(pch ${QUILLO_PRECOMPILED_HEADERS})
  if(pch)
    set(host_source ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeadersHost.cpp)
    add_library(quillo_pch OBJECT ${host_source})
    # Qt's core module for its macros, and only the folders of the GUI and widget modules: their
    # QT_<MODULE>_LIB would keep the targets that do not link them from using it.
    target_link_libraries(quillo_pch PRIVATE Qt6::Core quillo_options)
    target_include_directories(quillo_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(quillo_pch PRIVATE ${quillo_pch_headers})
    # Made as the test programs are compiled, which alone use it.
    add_library(quillo_pch_tests OBJECT ${host_source})
    target_link_libraries(quillo_pch_tests PRIVATE quillo_testsupport quillo_options)
    target_compile_options(quillo_pch_tests PRIVATE ${quillo_test_program_options})
    target_precompile_headers(quillo_pch_tests PRIVATE ${quillo_pch_headers} ${quillo_pch_test_headers})
    set_target_properties(quillo_pch quillo_pch_tests PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()

  quillo_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^quillo_pch")
      continue()
    endif()
    quillo_links_to(${target} quillo_testsupport with_tests)
    set(test_program FALSE)
    if(type STREQUAL "EXECUTABLE" AND with_tests)
      set(test_program TRUE)
      target_compile_options(${target} PRIVATE ${quillo_test_program_options})
    endif()
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    quillo_links_to(${target} quillo_options with_options)
    # A target built without the common flags and macros could not use either header.
    if(NOT pch OR disabled OR NOT with_options)
      continue()
    endif()
    if(test_program)
      target_precompile_headers(${target} REUSE_FROM quillo_pch_tests)
    else()
      target_precompile_headers(${target} REUSE_FROM quillo_pch)
    endif()
  endforeach()
endfunction()

# pkg-config hands some libraries' users -D_REENTRANT, or -pthread, which defines it when compiling. glibc
# takes it for an older POSIX level than g++ already selects (_GNU_SOURCE), so it changes nothing, but a macro
# the precompiled headers were not made with keeps its users from them.
function(quillo_drop_reentrant target)
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options -D_REENTRANT -pthread)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${options}")
  endif()
endfunction()
