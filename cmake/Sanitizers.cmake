# Builds everything (the plug-in, JUCE's module objects and the tests) with sanitizers, e.g.
#   -DMARROWFEN_SANITIZER=thread   or   -DMARROWFEN_SANITIZER=address,undefined
# Empty (the default) builds without. Thread and address checks cannot share one build.
set(MARROWFEN_SANITIZER "" CACHE STRING "Sanitizers to build with: thread, or address,undefined; empty for none")

if(MARROWFEN_SANITIZER)
    if(MARROWFEN_SANITIZER MATCHES "thread" AND MARROWFEN_SANITIZER MATCHES "address")
        message(FATAL_ERROR "MARROWFEN_SANITIZER: thread and address need separate builds")
    endif()

    add_compile_options(-fsanitize=${MARROWFEN_SANITIZER} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${MARROWFEN_SANITIZER})
    message(STATUS "Building with -fsanitize=${MARROWFEN_SANITIZER}")
endif()
