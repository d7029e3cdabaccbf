# Sources of this folder that need only QtCore and QtConcurrent: they build the
# headless core library (see the top-level CMakeLists.txt).
vg_headless_sources(
  completion.cpp
  completion.h
  editortext.cpp
  editortext.h
  inputscanner.cpp
  inputscanner.h
  inputvariables.cpp
  inputvariables.h
  syntaxchecker.cpp
  syntaxchecker.h
  tokenizer.cpp
  tokenizer.h
  varnoksyntax.cpp
  varnoksyntax.h
)
