# The editor's typeface, Rajdhani SemiBold (SIL Open Font License 1.1). scripts/fetch-font places the
# font and its licence in resources/; they are not kept in git. The font is embedded as binary data
# and the licence travels inside the VST 3 bundle.
set(MARROWFEN_FONT_FILE "${CMAKE_CURRENT_SOURCE_DIR}/resources/Rajdhani_600SemiBold.ttf")
set(MARROWFEN_FONT_LICENCE "${CMAKE_CURRENT_SOURCE_DIR}/resources/LICENSE_FONT")
set(MARROWFEN_FONT_SHA256 5fd51c1334cafd3654059b0ee61aa470088a70e4637a9cfc0274557c751eb0cd)

foreach(required IN ITEMS "${MARROWFEN_FONT_FILE}" "${MARROWFEN_FONT_LICENCE}")
    if(NOT EXISTS "${required}")
        message(FATAL_ERROR "${required} is missing: run scripts/fetch-font (scripts/install and scripts/test run it).")
    endif()
endforeach()

file(SHA256 "${MARROWFEN_FONT_FILE}" marrowfen_font_actual_sha256)
if(NOT marrowfen_font_actual_sha256 STREQUAL MARROWFEN_FONT_SHA256)
    message(FATAL_ERROR "${MARROWFEN_FONT_FILE} has SHA-256 ${marrowfen_font_actual_sha256}, expected "
                        "${MARROWFEN_FONT_SHA256}: delete it and run scripts/fetch-font again.")
endif()

# A replaced font file must pass the check above again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MARROWFEN_FONT_FILE}")

juce_add_binary_data(MarrowfenFontData
    HEADER_NAME MarrowfenFontData.h
    NAMESPACE MarrowfenFontData
    SOURCES "${MARROWFEN_FONT_FILE}")

# The plug-in is a shared object, so everything linked into it must be position-independent.
set_target_properties(MarrowfenFontData PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# Copies the font's licence into the bundle's Contents/Resources after every build of the bundle.
function(marrowfen_ship_font_licence bundle_target)
    set(resources_dir "$<GENEX_EVAL:$<TARGET_PROPERTY:${bundle_target},JUCE_PLUGIN_ARTEFACT_FILE>>/Contents/Resources")
    add_custom_command(TARGET ${bundle_target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources_dir}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${MARROWFEN_FONT_LICENCE}" "${resources_dir}/LICENSE_FONT"
        VERBATIM)
endfunction()
