// Whether a text is well-formed XML, as any XML reader takes it.
#ifndef VENDRA_TESTS_PICTURE_WELL_FORMED_H
#define VENDRA_TESTS_PICTURE_WELL_FORMED_H

#include <expat.h>

#include <string>

// True, or false with the reader's reason and place in `why`.
inline bool well_formed(const std::string &xml, std::string &why)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    if (!ok)
        why = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
            std::to_string(XML_GetCurrentColumnNumber(parser));
    XML_ParserFree(parser);
    return ok;
}

#endif
