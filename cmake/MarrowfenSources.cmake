# The plug-in's own sources, by folder. The shared-code library built from them is what the
# plug-in bundle wraps and what the unit tests link.
set(MARROWFEN_SOURCES
    source/params/ParameterIds.cpp
    source/params/ParameterLayout.cpp
    source/params/PercentText.cpp

    source/processor/VanqMarrowfenProcessor.cpp

    source/engine/FieldEngine.cpp

    source/editor/VanqMarrowfenEditor.cpp
)
