# The page's generated assets, written into QUILLSCAN_WEB_GENERATED_DIR (the 'generated:' sources
# of Source/ui/web-resources.json): EB Garamond subset to three WOFF2 faces from the npm package
# that scripts/setup.sh installs, and the decorative plate image. Both come from scripts run with
# Debian's python3 (fonttools, brotli, numpy, PIL), so they are reproduced, never committed.

set(QUILLSCAN_WEB_GENERATED_DIR "${CMAKE_BINARY_DIR}/web-generated")

# Debian's interpreter, where setup.sh installed the modules (a python3 earlier on PATH may not
# have them).
find_program(QUILLSCAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(QUILLSCAN_FONT_PACKAGE "${CMAKE_SOURCE_DIR}/node_modules/@expo-google-fonts/eb-garamond")
if(NOT EXISTS "${QUILLSCAN_FONT_PACKAGE}/LICENSE_FONT")
  message(FATAL_ERROR "EB Garamond sources missing in ${QUILLSCAN_FONT_PACKAGE}: run scripts/setup.sh")
endif()

set(QUILLSCAN_FONT_FACES
  "${QUILLSCAN_WEB_GENERATED_DIR}/fonts/EBGaramond-Regular.woff2"
  "${QUILLSCAN_WEB_GENERATED_DIR}/fonts/EBGaramond-Italic.woff2"
  "${QUILLSCAN_WEB_GENERATED_DIR}/fonts/EBGaramond-Bold.woff2")
set(QUILLSCAN_FONT_LICENCE "${QUILLSCAN_WEB_GENERATED_DIR}/fonts/OFL.txt")
# Every character the page and its text table write is kept in the subset.
set(QUILLSCAN_PAGE_TEXTS
  "${CMAKE_SOURCE_DIR}/Source/ui/public/index.html"
  "${CMAKE_SOURCE_DIR}/Source/ui/public/js/i18n.js")

add_custom_command(
  OUTPUT ${QUILLSCAN_FONT_FACES} "${QUILLSCAN_FONT_LICENCE}"
  COMMAND "${QUILLSCAN_PYTHON3}" "${CMAKE_SOURCE_DIR}/scripts/subset-fonts.py"
          "${QUILLSCAN_FONT_PACKAGE}" "${QUILLSCAN_WEB_GENERATED_DIR}/fonts" ${QUILLSCAN_PAGE_TEXTS}
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/subset-fonts.py" ${QUILLSCAN_PAGE_TEXTS}
          "${QUILLSCAN_FONT_PACKAGE}/400Regular/EBGaramond_400Regular.ttf"
          "${QUILLSCAN_FONT_PACKAGE}/400Regular_Italic/EBGaramond_400Regular_Italic.ttf"
          "${QUILLSCAN_FONT_PACKAGE}/700Bold/EBGaramond_700Bold.ttf"
  COMMENT "Subsetting EB Garamond for the page"
  VERBATIM)

set(QUILLSCAN_PLATE_IMAGE "${QUILLSCAN_WEB_GENERATED_DIR}/img/insects.png")
set(QUILLSCAN_PLATE_FONT "${QUILLSCAN_FONT_PACKAGE}/400Regular_Italic/EBGaramond_400Regular_Italic.ttf")
add_custom_command(
  OUTPUT "${QUILLSCAN_PLATE_IMAGE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUILLSCAN_WEB_GENERATED_DIR}/img"
  COMMAND "${QUILLSCAN_PYTHON3}" "${CMAKE_SOURCE_DIR}/scripts/make-plate.py" "${QUILLSCAN_PLATE_IMAGE}"
          "${QUILLSCAN_PLATE_FONT}"
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/make-plate.py" "${QUILLSCAN_PLATE_FONT}"
  COMMENT "Engraving the page's plate image"
  VERBATIM)

# The fonts' licence travels with the plug-in: the OFL asks for it beside the fonts, which the
# plug-in carries inside its binary.
set(QUILLSCAN_BUNDLED_FONT_LICENCE "${QUILLSCAN_VST3_BUNDLE}/Contents/Resources/EBGaramond-OFL.txt")
add_custom_command(
  OUTPUT "${QUILLSCAN_BUNDLED_FONT_LICENCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUILLSCAN_VST3_BUNDLE}/Contents/Resources"
  COMMAND "${CMAKE_COMMAND}" -E copy "${QUILLSCAN_FONT_LICENCE}" "${QUILLSCAN_BUNDLED_FONT_LICENCE}"
  DEPENDS "${QUILLSCAN_FONT_LICENCE}"
  VERBATIM)

add_custom_target(quillscan_web_assets ALL
  DEPENDS ${QUILLSCAN_FONT_FACES} "${QUILLSCAN_PLATE_IMAGE}" "${QUILLSCAN_BUNDLED_FONT_LICENCE}")
