#include "processor/StateXml.h"

#include <cstring>
#include <limits>

namespace marrowfen::state
{
namespace
{
// Walks the text the way the framework's parser does and refuses anything a written tree never
// holds. Where the two could read a construct differently (a quote swallowed by a broken UTF-8
// sequence, an entity running past a quote, a close tag inside a comment), the text is refused, so
// every element the parser would open is counted here.
class MarkupScreen
{
public:
    MarkupScreen (const char* textToCheck, size_t size, int maxDepthAllowed)
        : text (textToCheck), end (size), maxDepth (maxDepthAllowed)
    {
        // The parser reads a zero byte as the end of the text.
        if (const void* zero = std::memchr (text, 0, size))
            end = (size_t) (static_cast<const char*> (zero) - text);
    }

    bool check()
    {
        int depth = 0;
        bool rootDone = false;

        while (pos < end)
        {
            const auto c = byte (pos);

            if (c != '<')
            {
                // Outside the root only white space may appear.
                if (depth == 0 && ! isSpace (c))
                    return false;
                if (c == '&')
                {
                    if (! skipReference())
                        return false;
                    continue;
                }
                if (! skipCharacter())
                    return false;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast (pos + 4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (pos + 2, "?>"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (depth == 0 || ! skipPast (pos + 9, "]]>"))
                    return false;
            }
            else if (startsWith ("<!"))
            {
                return false; // a document type declaration, or nothing the parser accepts
            }
            else if (startsWith ("</"))
            {
                if (depth == 0 || ! skipPast (pos + 2, ">"))
                    return false;
                if (--depth == 0)
                    rootDone = true;
            }
            else
            {
                if (rootDone || ++depth > maxDepth)
                    return false;

                bool selfClosing = false;
                if (! readTag (selfClosing))
                    return false;

                if (selfClosing && --depth == 0)
                    rootDone = true;
            }
        }

        return rootDone && depth == 0;
    }

private:
    unsigned char byte (size_t i) const noexcept { return (unsigned char) text[i]; }

    static bool isSpace (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameChar (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    static int hexValue (unsigned char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return end - pos >= length && std::memcmp (text + pos, prefix, length) == 0;
    }

    // Moves past the next occurrence of terminator at or after from; the characters passed must
    // be well-formed UTF-8.
    bool skipPast (size_t from, const char* terminator)
    {
        pos = from;
        while (pos < end)
        {
            if (startsWith (terminator))
            {
                pos += std::strlen (terminator);
                return true;
            }
            if (! skipCharacter())
                return false;
        }
        return false;
    }

    // One UTF-8 character. The parser steps over a lead byte's continuation bytes without looking
    // at them, so a lead byte must be followed by exactly its continuation bytes.
    bool skipCharacter() noexcept
    {
        const auto c = byte (pos);
        int extra = 0;

        if (c < 0x80) extra = 0;
        else if (c >= 0xc2 && c <= 0xdf) extra = 1;
        else if (c >= 0xe0 && c <= 0xef) extra = 2;
        else if (c >= 0xf0 && c <= 0xf4) extra = 3;
        else return false;

        if (end - pos <= (size_t) extra)
            return false;

        for (int i = 1; i <= extra; ++i)
            if ((byte (pos + (size_t) i) & 0xc0) != 0x80)
                return false;

        pos += (size_t) extra + 1;
        return true;
    }

    // "&amp;" and its four siblings, or a decimal or hexadecimal character reference: exactly what
    // the parser consumes, up to and including the semicolon.
    bool skipReference() noexcept
    {
        for (const auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            if (startsWith (name))
            {
                pos += std::strlen (name);
                return true;
            }
        }

        if (! startsWith ("&#"))
            return false;

        size_t i = pos + 2;
        const bool hex = i < end && (byte (i) == 'x' || byte (i) == 'X');
        if (hex)
            ++i;

        const size_t maxDigits = hex ? 8 : 7;
        long long code = 0;
        size_t digits = 0;

        for (; i < end && byte (i) != ';'; ++i, ++digits)
        {
            const int digit = hex ? hexValue (byte (i)) : (byte (i) >= '0' && byte (i) <= '9' ? byte (i) - '0' : -1);
            if (digit < 0 || digits >= maxDigits)
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }

        if (i >= end || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        pos = i + 1;
        return true;
    }

    // An element's start tag from its '<': the name, then name="value" pairs, then '>' or '/>'.
    bool readTag (bool& selfClosing)
    {
        ++pos;
        if (! readName())
            return false;

        for (;;)
        {
            skipSpace();
            if (pos >= end)
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                selfClosing = true;
                return true;
            }

            if (byte (pos) == '>')
            {
                ++pos;
                return true;
            }

            if (! readName())
                return false;

            skipSpace();
            if (pos >= end || byte (pos) != '=')
                return false;
            ++pos;
            skipSpace();

            if (pos >= end || (byte (pos) != '"' && byte (pos) != '\''))
                return false;

            const auto quote = byte (pos++);
            for (;;)
            {
                if (pos >= end)
                    return false;
                if (byte (pos) == quote)
                {
                    ++pos;
                    break;
                }
                if (byte (pos) == '&' ? ! skipReference() : ! skipCharacter())
                    return false;
            }
        }
    }

    bool readName() noexcept
    {
        const auto start = pos;
        while (pos < end && isNameChar (byte (pos)))
            ++pos;
        return pos > start;
    }

    void skipSpace() noexcept
    {
        while (pos < end && isSpace (byte (pos)))
            ++pos;
    }

    const char* text;
    size_t end;
    size_t pos = 0;
    int maxDepth;
};
} // namespace

bool isPlainElementMarkup (const char* text, size_t size, int maxDepth)
{
    if (text == nullptr || size == 0)
        return false;

    return MarkupScreen (text, size, maxDepth).check();
}

std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, size_t size)
{
    if (! isPlainElementMarkup (text, size) || size > (size_t) std::numeric_limits<int>::max())
        return {};

    return juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) size));
}
} // namespace marrowfen::state
