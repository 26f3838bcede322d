// mimeapps.list texts shared by the editing and the registrar tests.
#pragma once

#include <string>

namespace dth::support {

// What registering writes into an empty list.
inline const std::string kFresh =
    "[Default Applications]\n"
    "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop\n"
    "application/x-lumamap=dovrik-tessark-helper.desktop\n"
    "\n"
    "[Added Associations]\n"
    "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;\n"
    "application/x-lumamap=dovrik-tessark-helper.desktop;\n";

// A list of other handlers, a comment and a removed association.
inline const std::string kForeign =
    "# kept as it is\n"
    "[Default Applications]\n"
    "text/html=firefox.desktop\n"
    "x-scheme-handler/lumatune=other.desktop\n"
    "\n"
    "[Added Associations]\n"
    "application/x-lumamap = other.desktop;archive.desktop;\n"
    "\n"
    "[Removed Associations]\n"
    "image/png=viewer.desktop;\n";

}  // namespace dth::support
