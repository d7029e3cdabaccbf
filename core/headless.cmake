# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  atomicsave.cpp
  atomicsave.h
  commandline.cpp
  commandline.h
  constants.cpp
  constants.h
  fileutils.cpp
  fileutils.h
  imagecolors.cpp
  imagecolors.h
  manualurl.cpp
  manualurl.h
  outputsilencer.cpp
  outputsilencer.h
  settingdecls.h
  settings.cpp
  settings.h
  userfile.cpp
  userfile.h
  variableentry.h
  viewhost.h
  windowgeometry.cpp
  windowgeometry.h
)
