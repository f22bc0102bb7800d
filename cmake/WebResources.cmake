# Embeds the files the editor serves to its web view (listed in Source/ui/web-resources.json) as
# byte arrays, through cmake/EmbedWebResources.cmake: no tools beyond CMake itself.

# Where the quillscan_web_assets target writes the page's generated files (fonts, the plate image);
# manifest sources "generated:<file>" are read from here.
set(QUILLSCAN_WEB_GENERATED_DIR "${CMAKE_BINARY_DIR}/web-generated")

# quillscan_embed_web_resources(<target> <manifest>): compiles the generated table into <target>.
function(quillscan_embed_web_resources target manifest)
  set(juce_js_dir "${JUCE_MODULES_DIR}/juce_gui_extra/native/javascript")
  set(output "${CMAKE_BINARY_DIR}/web-resources/WebResourceTable.cpp")

  # The files the table is made from, so that a change to any of them rebuilds it.
  file(READ "${manifest}" manifest_text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  string(JSON count LENGTH "${manifest_text}" resources)
  math(EXPR last "${count} - 1")
  set(inputs)
  foreach(i RANGE ${last})
    string(JSON source GET "${manifest_text}" resources ${i} source)
    if(source MATCHES "^juce:(.+)$")
      list(APPEND inputs "${juce_js_dir}/${CMAKE_MATCH_1}")
    elseif(source MATCHES "^generated:(.+)$")
      list(APPEND inputs "${QUILLSCAN_WEB_GENERATED_DIR}/${CMAKE_MATCH_1}")
    else()
      list(APPEND inputs "${CMAKE_SOURCE_DIR}/${source}")
    endif()
  endforeach()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}" "-DSOURCE_ROOT=${CMAKE_SOURCE_DIR}"
            "-DJUCE_JS_DIR=${juce_js_dir}" "-DGENERATED_DIR=${QUILLSCAN_WEB_GENERATED_DIR}" "-DOUTPUT=${output}"
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedWebResources.cmake"
    DEPENDS "${manifest}" ${inputs} "${CMAKE_SOURCE_DIR}/cmake/EmbedWebResources.cmake"
            "${CMAKE_SOURCE_DIR}/cmake/ByteArrays.cmake"
    COMMENT "Embedding the web resources"
    VERBATIM)
  add_custom_target(quillscan_web_resources DEPENDS "${output}")
  add_dependencies(${target} quillscan_web_resources)
  target_sources(${target} PRIVATE "${output}")

  # The page's generated files come from the quillscan_web_assets target, which may be defined
  # anywhere in the project: look for it once everything is configured.
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL quillscan_web_resources_after_assets)
endfunction()

function(quillscan_web_resources_after_assets)
  if(TARGET quillscan_web_assets)
    add_dependencies(quillscan_web_resources quillscan_web_assets)
  endif()
endfunction()
