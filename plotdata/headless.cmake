# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  blockaverage.cpp
  blockaverage.h
  plotblockdata.cpp
  plotblockdata.h
  plotdata.cpp
  plotdata.h
  plotfields.cpp
  plotfields.h
  plotfile.cpp
  plotfile.h
  plotimport.cpp
  plotimport.h
  plotjson.cpp
  plotjson.h
  plotlimits.cpp
  plotlimits.h
  plotlineformats.cpp
  plotlineformats.h
  plotreaders.cpp
  plotreaders.h
  plottablereader.cpp
  plottablereader.h
)
