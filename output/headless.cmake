# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  commandhistory.cpp
  commandhistory.h
  logtext.cpp
  logtext.h
  longlines.cpp
  longlines.h
  outputspool.cpp
  outputspool.h
  shelljobs.cpp
  shelljobs.h
  shellprotocol.cpp
  shellprotocol.h
  shellreports.cpp
  shellreports.h
  viewertext.cpp
  viewertext.h
)
