// The product's names, in one place: what the user sees and what each system knows the
// program by. cmake/Product.cmake reads every `k...` value here into a CMake variable
// (kDesktopFileId becomes DTH_DESKTOP_FILE_ID) for the files it configures; the files in
// dist/ are compared with it by tests/product_test.cc. Keep each on one line.
#pragma once

#include <string_view>

namespace dth {

// The title the dialogs and the error report show, and the line --version prints; the
// version is the build's (the project version in CMake).
inline constexpr const char* kTitle = "Dovrik Tessark Helper";
inline constexpr const char* kTitleVersion = "Dovrik Tessark Helper " DTH_VERSION;
// The executable's name, without ".exe".
inline constexpr const char* kProgramName = "dovrik-tessark-helper";

// The link scheme and the package extension the program is the handler of.
inline constexpr std::string_view kScheme = "lumatune";
inline constexpr std::string_view kPackageExtension = ".lumamap";

// What the systems call the two types in their lists and dialogs (the MIME comment, the
// bundle's document type, the Windows file type; the link's is its URL: type).
inline constexpr const char* kPackageTypeName = "Lumatune beatmap package";
inline constexpr const char* kLinkTypeName = "Lumatune beatmap link";

// The freedesktop.org names: the desktop entry's id and the MIME types it declares.
inline constexpr const char* kDesktopFileId = "dovrik-tessark-helper.desktop";
// The menu's entry that chooses the game again (the handler's own entry stays hidden).
inline constexpr const char* kChooseDesktopFileId = "dovrik-tessark-helper-choose.desktop";
inline constexpr const char* kChooseEntryName = "Lumatune beatmaps: choose the game";
// Windows: the Start menu's shortcut to it (a file name holds no colon).
inline constexpr const char* kChooseShortcutName = "Lumatune beatmaps - choose the game";
inline constexpr const char* kLinkMimeType = "x-scheme-handler/lumatune";
inline constexpr const char* kPackageMimeType = "application/x-lumamap";

// macOS: the app bundle's folder name, its identifier and the package's type identifier.
inline constexpr const char* kBundleName = "Dovrik Tessark Helper.app";
inline constexpr const char* kBundleId = "net.dovrik.tessark-helper";
inline constexpr const char* kPackageTypeId = "net.dovrik.tessark-helper.lumamap";

// Windows: the programmatic identifiers of the file type and of the link type (the one
// Default Apps names for the scheme), each with its open command, and the key under the
// user's Software key that holds the program's capabilities and its registration record.
inline constexpr const char* kLumamapProgID = "Dovrik.TessarkHelper.lumamap";
inline constexpr const char* kLumatuneProgID = "Dovrik.TessarkHelper.lumatune";
inline constexpr const char* kRegistryKey = "Software\\Dovrik\\TessarkHelper";

}  // namespace dth
