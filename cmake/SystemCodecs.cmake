# Debian's JUCE leaves out its bundled zlib, libpng and libjpeg: link the system ones instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARROWFEN_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg freetype2)

add_library(marrowfen_system_codecs INTERFACE)
target_link_libraries(marrowfen_system_codecs INTERFACE PkgConfig::MARROWFEN_CODECS)
add_library(marrowfen::system_codecs ALIAS marrowfen_system_codecs)
