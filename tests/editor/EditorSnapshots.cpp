// Writes PNG pictures of the editor's three pages at the default size, showing a recorded field,
// two heads sounding and a scene waiting for its bar, for reviewing the look.
//   marrowfen_editor_snapshots <folder>
// Needs a display (run it under xvfb-run on a machine without one).

#include "EditorRig.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: marrowfen_editor_snapshots <folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    using namespace marrowfen::editorRig;

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    {
        ProcessorDriver driver;
        driver.playWithTwoHeadsSounding (6.0);

        // A stored scene recalled on the next bar while the transport plays stays pending.
        driver.processor.setSelectedScene (1);
        driver.processor.storeScene();
        driver.setParameter ("sceneQuantize", 2.0f);
        driver.processor.recallScene();

        std::unique_ptr<juce::AudioProcessorEditor> editor (driver.processor.createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::cerr << "the processor made no editor\n";
            return 1;
        }

        const char* const tabs[] { "playPage", "lfoFold", "routingFold" };
        const char* const names[] { "page-1-play.png", "page-2-modulation.png", "page-3-mix-fx.png" };
        for (int page = 0; page < 3; ++page)
        {
            if (auto* tab = dynamic_cast<juce::Button*> (findById (*editor, tabs[page])))
                tab->triggerClick();
            deliverPendingMessages();
            if (auto* marrowfenEditor = dynamic_cast<VanqMarrowfenEditor*> (editor.get()))
                marrowfenEditor->timerCallback(); // the texts as the next tick would show them

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (names[page]);
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
                continue;
            }
            std::cout << file.getFullPathName() << "\n";
        }

        editor.reset();
    }
    return failures == 0 ? 0 : 1;
}
