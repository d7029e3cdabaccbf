# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  movieexport.cpp
  movieexport.h
  movieprobe.cpp
  movieprobe.h
  slideshowlogic.cpp
  slideshowlogic.h
)
