# cmake -P notices.cmake: the page's notice of what its files hold besides our own code, with
# the licence of each such part as its own sources carry it.
#   -DOUT=file -DOPENMPT_LICENSE=file -DOPENMPT_VERSION=x.y.z -DEMSCRIPTEN_ROOT=dir
foreach(v OUT OPENMPT_LICENSE OPENMPT_VERSION EMSCRIPTEN_ROOT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "notices.cmake: ${v} is not set")
  endif()
endforeach()
# Emscripten's licence: next to it in its own releases; in Debian's, in the package's copyright file.
set(emscripten_licences "")
foreach(f ${EMSCRIPTEN_ROOT}/LICENSE /usr/share/doc/emscripten/copyright)
  if(EXISTS ${f})
    set(emscripten_licences ${f})
    break()
  endif()
endforeach()
set(musl_licence ${EMSCRIPTEN_ROOT}/system/lib/libc/musl/COPYRIGHT)
foreach(f OPENMPT_LICENSE emscripten_licences musl_licence)
  if(NOT ${f} OR NOT EXISTS "${${f}}")
    message(FATAL_ERROR "notices.cmake: no licence file for ${f} (${${f}})")
  endif()
endforeach()
file(READ ${OPENMPT_LICENSE} openmpt)
file(READ ${emscripten_licences} emscripten)
file(READ ${musl_licence} musl)
set(rule "================================================================================")
file(WRITE ${OUT} "ZEPHOR's web page: the parts of other projects in its files

Everything in this folder is ZEPHOR's own work under the MIT licence (LICENSE.txt),
except these parts, compiled into the files named:

  demo-sb.js, demo-sb.wasm, demo-gus.js, demo-gus.wasm (and their .gz copies)
      Emscripten's run-time: its JavaScript glue, its C library (from musl),
      its C++ library (libc++, libc++abi) and compiler run-time (compiler-rt).
  demo-gus.js, demo-gus.wasm
      libopenmpt ${OPENMPT_VERSION}, linked statically: the module decoder under
      demo-gus's sound engine.

Their licences follow, as their own sources carry them.

${rule}
libopenmpt ${OPENMPT_VERSION} (BSD-3-Clause)
${rule}

${openmpt}
${rule}
Emscripten and its run-time libraries (${emscripten_licences})
${rule}

${emscripten}
${rule}
musl, Emscripten's C library (${musl_licence})
${rule}

${musl}")
