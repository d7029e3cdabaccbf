# Window-free sources of this folder that need QtGui but no widgets: they build the
# logic tier library (see the top-level CMakeLists.txt).
vg_logic_sources(
  imagecache.cpp
  imagecache.h
  imageprefetch.cpp
  imageprefetch.h
)
