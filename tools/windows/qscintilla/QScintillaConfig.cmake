# QScintilla::QScintilla links qscintilla2_qt6.dll and defines QSCINTILLA_DLL
# for its users.
include(CMakeFindDependencyMacro)
find_dependency(Qt6 COMPONENTS Widgets PrintSupport)
include("${CMAKE_CURRENT_LIST_DIR}/QScintillaTargets.cmake")
