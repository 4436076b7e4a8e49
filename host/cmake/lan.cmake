dorvik_library(dorvik_lan SOURCES src/shared/lan.cpp PUBLIC dorvik_base)
