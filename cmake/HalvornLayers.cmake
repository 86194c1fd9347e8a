# Layers: one static library per folder of src/, named halvorn_<folder>.
#
#   halvorn_layer(<folder> [DEPENDS <folder>...] [PUBLIC_LIBS <lib>...] [LIBS <lib>...])
#
# DEPENDS names every folder whose headers the folder includes, and nothing
# else; PUBLIC_LIBS the outside libraries its own headers expose, LIBS those
# only its sources use. Libraries go by short names (see halvorn_library_target).
# halvorn_check_layers() then reads every source file and fails when a folder
# includes a folder or a library it does not declare, or when the declared
# folders form a cycle: that is what keeps the dependencies pointing one way.

# Short library name -> imported target.
function(halvorn_library_target short out)
  set(targets cairo PkgConfig::CAIRO fontconfig PkgConfig::FONTCONFIG htslib PkgConfig::HTSLIB cli11 CLI11::CLI11
              json nlohmann_json::nlohmann_json openssl OpenSSL::Crypto threads Threads::Threads)
  list(FIND targets "${short}" at)
  if(at EQUAL -1 OR NOT at MATCHES "^[0-9]*[02468]$")
    message(FATAL_ERROR "halvorn_layer: unknown library '${short}'")
  endif()
  math(EXPR at "${at} + 1")
  list(GET targets ${at} target)
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

function(halvorn_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "DEPENDS;PUBLIC_LIBS;LIBS")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(halvorn_${folder} STATIC ${sources})
  target_link_libraries(halvorn_${folder} PRIVATE halvorn_warnings)
  foreach(dep IN LISTS LAYER_DEPENDS)
    target_link_libraries(halvorn_${folder} PUBLIC halvorn_${dep})
  endforeach()
  foreach(lib IN LISTS LAYER_PUBLIC_LIBS)
    halvorn_library_target(${lib} target)
    target_link_libraries(halvorn_${folder} PUBLIC ${target})
  endforeach()
  foreach(lib IN LISTS LAYER_LIBS)
    halvorn_library_target(${lib} target)
    target_link_libraries(halvorn_${folder} PRIVATE ${target})
  endforeach()
  halvorn_register_layer(${folder} DEPENDS ${LAYER_DEPENDS} LIBS ${LAYER_PUBLIC_LIBS} ${LAYER_LIBS})
endfunction()

# Records what a folder declares, for the layer check, without building a
# library: a folder whose target is not a static layer (the Python module)
# registers itself with this and builds its own target.
function(halvorn_register_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "DEPENDS;LIBS")
  set_property(GLOBAL APPEND PROPERTY HALVORN_LAYERS ${folder})
  set_property(GLOBAL PROPERTY HALVORN_LAYER_${folder}_DEPENDS ${LAYER_DEPENDS})
  set_property(GLOBAL PROPERTY HALVORN_LAYER_${folder}_LIBS ${LAYER_LIBS})
endfunction()

# Writes the declared layers to <file>, for check_layer_includes.cmake to read
# both now and as a test after any later edit.
function(halvorn_write_layers file source_dir)
  get_property(layers GLOBAL PROPERTY HALVORN_LAYERS)
  set(text "set(HALVORN_SOURCE_DIR \"${source_dir}\")\nset(HALVORN_LAYERS ${layers})\n")
  foreach(layer IN LISTS layers)
    get_property(deps GLOBAL PROPERTY HALVORN_LAYER_${layer}_DEPENDS)
    get_property(libs GLOBAL PROPERTY HALVORN_LAYER_${layer}_LIBS)
    string(APPEND text "set(HALVORN_LAYER_${layer}_DEPENDS ${deps})\nset(HALVORN_LAYER_${layer}_LIBS ${libs})\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()
