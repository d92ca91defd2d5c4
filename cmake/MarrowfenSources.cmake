# The engine: the recorded fields and everything the audio callback runs per sample.
set(MARROWFEN_ENGINE_SOURCES
    source/engine/FieldEngine.cpp
    source/engine/FieldEngineLfo.cpp
    source/engine/FieldEngineLoading.cpp
    source/engine/FieldEngineLoop.cpp
    source/engine/FieldEngineRender.cpp
    source/engine/FieldEngineVoices.cpp
    source/engine/HeadFxBank.cpp
    source/engine/LfoBank.cpp
    source/engine/LfoWaveform.cpp
    source/engine/MasterFx.cpp
    source/engine/PitchShifter.cpp
    source/engine/StutterBank.cpp
)

# The plug-in's own sources, by folder. The shared-code library built from them is what the
# plug-in bundle wraps and what the unit tests link.
set(MARROWFEN_SOURCES
    source/params/ParameterIds.cpp
    source/params/ParameterLayout.cpp
    source/params/PercentText.cpp

    source/processor/VanqMarrowfenProcessor.cpp
    source/processor/ProcessorAudioCallback.cpp
    source/processor/ProcessorFieldControl.cpp
    source/processor/ProcessorHeadParams.cpp
    source/processor/ProcessorScenes.cpp
    source/processor/ProcessorSequenceEditing.cpp
    source/processor/SequenceEdit.cpp
    source/processor/SequenceUndoHistory.cpp
    source/processor/SongClock.cpp
    source/processor/ProcessorSequencer.cpp
    source/processor/ProcessorState.cpp
    source/processor/ProcessorStateTree.cpp
    source/processor/FieldAudioCodec.cpp
    source/processor/StateReader.cpp
    source/processor/StateXml.cpp

    ${MARROWFEN_ENGINE_SOURCES}

    source/editor/CaptionLists.cpp
    source/editor/ChoiceBoxAttachment.cpp
    source/editor/CustomSliders.cpp
    source/editor/EditorBinders.cpp
    source/editor/EditorCard.cpp
    source/editor/EditorCommands.cpp
    source/editor/EditorConstruction.cpp
    source/editor/EditorHeadCards.cpp
    source/editor/EditorLayout.cpp
    source/editor/EditorRefresh.cpp
    source/editor/EditorSurface.cpp
    source/editor/EditorTooltipWindow.cpp
    source/editor/EmbeddedWindowPosition.cpp
    source/editor/FieldPositionAttachment.cpp
    source/editor/FieldPositionBindings.cpp
    source/editor/MarrowfenFont.cpp
    source/editor/MarrowfenLook.cpp
    source/editor/MissedMouseRelease.cpp
    source/editor/OtherWindowWatch.cpp
    source/editor/OwnXErrorGuard.cpp
    source/editor/SliderValueBox.cpp
    source/editor/ValueTexts.cpp
    source/editor/VanqMarrowfenEditor.cpp
    source/editor/WindowSystemQueries.cpp

    source/views/HistoryView.cpp
    source/views/StepGrid.cpp
)

