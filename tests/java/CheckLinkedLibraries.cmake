# libvkcore.so is what a phone loads: it may need only the libraries of its own work (JSON,
# zlib, HTTP, SQLite, XML, pictures, cairo and pango, EGL/GLES for a GPU renderer, the C and C++
# runtimes). A windowing library or a desktop audio library among its NEEDED entries means the
# desktop host's platform code has leaked into it. Run on every build (x86-64 and arm64).
#   -DLIBRARY=libvkcore.so [-DREADELF=readelf for the library's architecture]
cmake_minimum_required(VERSION 3.25)
if(NOT READELF)
  set(READELF readelf)
endif()
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${listing}")
set(needed)
foreach(line ${lines})
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
  list(APPEND needed ${name})
endforeach()
if(NOT needed)
  message(FATAL_ERROR "${LIBRARY}: no NEEDED entries found; is it a shared library?")
endif()
# Windowing: SDL, X11 and its extensions, xcb, Wayland, keyboard maps, toolkits, GLX.
# Desktop audio: SDL2_mixer (in SDL), ALSA, PulseAudio, JACK, PipeWire.
set(desktop "^lib(SDL|X11|X[a-z]|xcb|wayland|xkbcommon|gtk|gdk|Qt|decor|GLX|GL\\.|asound|pulse|jack|pipewire)")
set(leaked)
foreach(name ${needed})
  if(name MATCHES "${desktop}")
    list(APPEND leaked ${name})
  endif()
endforeach()
if(leaked)
  message(FATAL_ERROR "${LIBRARY} needs desktop libraries: ${leaked}\nall NEEDED: ${needed}")
endif()
message("NEEDED ok: ${needed}")
