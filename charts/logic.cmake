# Window-free sources of this folder that need QtGui but no widgets: they build the
# logic tier library (see the top-level CMakeLists.txt).
vg_logic_sources(
  eosequation.cpp
  eosequation.h
)
