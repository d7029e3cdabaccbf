# Window-free sources of this folder that need QtGui but no widgets: they build the
# logic tier library (see the top-level CMakeLists.txt).
vg_logic_sources(
  colormapicons.cpp
  colormapicons.h
  colormaps.cpp
  colormaps.h
  colorscheme.cpp
  colorscheme.h
  dialogrules.cpp
  dialogrules.h
  dumpimagecommand.cpp
  dumpimagecommand.h
  graphicstables.cpp
  graphicstables.h
  periodictable.cpp
  periodictable.h
  rendercycle.cpp
  rendercycle.h
  renderengine.cpp
  renderengine.h
  renderparams.cpp
  renderparams.h
  snapshotrecords.cpp
  snapshotrecords.h
  viewerstate.cpp
  viewerstate.h
)
