#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The XML text inside a saved state comes from a host, so it is untrusted. The framework's parser
// recurses once per nesting level and expands entities of a document type declaration, so a
// crafted text could exhaust the stack. The text is first checked to be the plain element markup
// that a parameter tree is written as; only then is it handed to the parser.
namespace marrowfen::state
{
// A real parameter tree nests four deep (root, SCENES, SCENE, VALUE).
constexpr int maxXmlDepth = 16;

// True when the text, up to its first zero byte, is well-formed UTF-8 holding an optional
// declaration, comments, and one root element of elements with quoted attributes, text, character
// references and CDATA sections, nested at most maxDepth deep, and nothing else (no document type
// declaration). The check follows the parser's own reading of the text, so the nesting it measures
// is the nesting the parser will see.
bool isPlainElementMarkup (const char* text, size_t size, int maxDepth = maxXmlDepth);

// Parses the text as XML when it passes isPlainElementMarkup; null otherwise or when it does not parse.
std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, size_t size);
} // namespace marrowfen::state
