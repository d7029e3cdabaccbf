# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  blockaverage.cpp
  blockaverage.h
  plotblockdata.cpp
  plotblockdata.h
  plotdata.cpp
  plotdata.h
  plotimport.cpp
  plotimport.h
  plotreaders.cpp
  plotreaders.h
)
