/*
 * Loads system frameworks at run time and looks their functions up by name, so a missing library
 * or symbol becomes a value the caller can handle. Both table loaders open their libraries first,
 * then fill a struct slot by slot, and a failure on the way is returned in place of the table. The
 * language query uses the same two helpers but turns a failure into an empty list.
 */
#include <dlfcn.h>

#include "base/strings.h"
#include "macos_runtime.h"

namespace dth {

namespace {

constexpr const char* kObjcPath = "/usr/lib/libobjc.A.dylib";
constexpr const char* kAppKitPath = "/System/Library/Frameworks/AppKit.framework/AppKit";
constexpr const char* kUserNotificationsPath =
    "/System/Library/Frameworks/UserNotifications.framework/UserNotifications";
constexpr const char* kCoreFoundationPath =
    "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
constexpr const char* kCoreServicesPath =
    "/System/Library/Frameworks/CoreServices.framework/CoreServices";

// dlerror's text, without the path when it starts with it (glibc's does).
std::string dlReason(std::string_view path) {
  // dlerror clears its message once read, so it is called once, right after the dlopen or dlsym
  // that failed.
  const char* e = ::dlerror();
  std::string_view reason = e != nullptr ? e : "unknown reason";
  // The callers' messages already name the path: for "/a/b", "/a/b: not found" is cut by 4 + 2
  // characters to "not found". Text that doesn't start this way is kept whole.
  if (reason.starts_with(path) && reason.substr(path.size()).starts_with(": ")) {
    reason.remove_prefix(path.size() + 2);
  }
  return std::string(reason);
}

// The libraries stay loaded for the life of the process: their functions are kept.
Result<void*> open(const char* path) {
  // RTLD_NOW makes unresolved symbols fail here and not at a later call.
  void* h = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return failure(concat("load ", path, ": ", dlReason(path)));
  return h;
}

// Fills `slot` with `symbol`, whatever its prototype: the slot's type says how it is called.
template <class F>
Status find(F& slot, void* lib, const char* path, const char* symbol) {
  void* p = ::dlsym(lib, symbol);
  if (p == nullptr) return failure(concat("find ", symbol, " in ", path, ": ", dlReason(path)));
  // Nothing checks the cast: a slot whose type differs from the real function compiles and then
  // misbehaves when called.
  slot = reinterpret_cast<F>(p);
  return {};
}

}  // namespace

Result<ObjcRuntime> loadObjcRuntime() {
  TRY_ASSIGN(void* objc, open(kObjcPath));
  // AppKit's classes join the runtime when it loads; its symbols are not needed by name.
  TRY(open(kAppKitPath));
  ObjcRuntime rt{};
  auto sym = [&](auto& slot, const char* symbol) { return find(slot, objc, kObjcPath, symbol); };
  TRY(sym(rt.getClass, "objc_getClass"));
  TRY(sym(rt.registerName, "sel_registerName"));
  TRY(sym(rt.allocateClassPair, "objc_allocateClassPair"));
  TRY(sym(rt.addMethod, "class_addMethod"));
  TRY(sym(rt.registerClassPair, "objc_registerClassPair"));
  TRY(sym(rt.poolPush, "objc_autoreleasePoolPush"));
  TRY(sym(rt.poolPop, "objc_autoreleasePoolPop"));
  // One entry point fills many slots because objc_msgSend must be called through a pointer with
  // the target method's exact prototype; the argument types decide which registers are used. A
  // message of a new shape needs a slot of its own.
  TRY(sym(rt.send, "objc_msgSend"));
  TRY(sym(rt.sendVoid, "objc_msgSend"));
  TRY(sym(rt.sendObject, "objc_msgSend"));
  TRY(sym(rt.sendBool, "objc_msgSend"));
  TRY(sym(rt.sendText, "objc_msgSend"));
  TRY(sym(rt.sendCount, "objc_msgSend"));
  TRY(sym(rt.sendIndex, "objc_msgSend"));
  TRY(sym(rt.sendHandler, "objc_msgSend"));
  TRY(sym(rt.sendInteger, "objc_msgSend"));
  TRY(sym(rt.sendSetInteger, "objc_msgSend"));
  TRY(sym(rt.sendSetBool, "objc_msgSend"));
  TRY(sym(rt.sendRespondsTo, "objc_msgSend"));
  TRY(sym(rt.sendWithText, "objc_msgSend"));
  TRY(sym(rt.sendForObject, "objc_msgSend"));
  TRY(sym(rt.sendPerform, "objc_msgSend"));
  TRY(sym(rt.sendCancelPerform, "objc_msgSend"));
  TRY(sym(rt.sendWithFrame, "objc_msgSend"));
  TRY(sym(rt.sendMenuItem, "objc_msgSend"));
  TRY(sym(rt.sendOptionsBlock, "objc_msgSend"));
  TRY(sym(rt.sendObjects, "objc_msgSend"));
  TRY(sym(rt.sendMake3, "objc_msgSend"));
  // Without these the app posts its notification the older way; nothing else needs them.
  ::dlopen(kUserNotificationsPath, RTLD_NOW | RTLD_LOCAL);
  // A null result here doesn't fail the load, unlike the lookups above.
  rt.globalBlockClass = ::dlsym(RTLD_DEFAULT, "_NSConcreteGlobalBlock");
  return rt;
}

Result<LaunchServicesApi> loadLaunchServices() {
  TRY_ASSIGN(void* cf, open(kCoreFoundationPath));
  TRY_ASSIGN(void* cs, open(kCoreServicesPath));
  LaunchServicesApi ls{};
  TRY(find(ls.createString, cf, kCoreFoundationPath, "CFStringCreateWithCString"));
  TRY(find(ls.getText, cf, kCoreFoundationPath, "CFStringGetCString"));
  TRY(find(ls.release, cf, kCoreFoundationPath, "CFRelease"));
  TRY(find(ls.setSchemeHandler, cs, kCoreServicesPath, "LSSetDefaultHandlerForURLScheme"));
  TRY(find(ls.setTypeHandler, cs, kCoreServicesPath, "LSSetDefaultRoleHandlerForContentType"));
  // By Core Foundation's naming rule, what a Copy or Create function returns belongs to the
  // caller, who gives it back through `release`.
  TRY(find(ls.copySchemeHandler, cs, kCoreServicesPath, "LSCopyDefaultHandlerForURLScheme"));
  TRY(find(ls.copyTypeHandler, cs, kCoreServicesPath, "LSCopyDefaultRoleHandlerForContentType"));
  return ls;
}

std::vector<std::string> preferredLanguages() {
  const void* (*copyPreferred)() = nullptr;
  long (*count)(const void* array) = nullptr;
  const void* (*at)(const void* array, long index) = nullptr;
  unsigned char (*getText)(const void* s, char* buffer, long size, std::uint32_t encoding) =
      nullptr;
  void (*release)(const void* object) = nullptr;
  auto cf = open(kCoreFoundationPath);
  // The order matters: `||` stops at the first failure, so *cf is read only after a successful
  // open, and no pointer is called until all five are set.
  if (!cf || !find(copyPreferred, *cf, kCoreFoundationPath, "CFLocaleCopyPreferredLanguages") ||
      !find(count, *cf, kCoreFoundationPath, "CFArrayGetCount") ||
      !find(at, *cf, kCoreFoundationPath, "CFArrayGetValueAtIndex") ||
      !find(getText, *cf, kCoreFoundationPath, "CFStringGetCString") ||
      !find(release, *cf, kCoreFoundationPath, "CFRelease")) {
    return {};
  }
  std::vector<std::string> tags;
  const void* list = copyPreferred();
  // CFRelease must not be given null, so this returns before reaching it.
  if (list == nullptr) return tags;
  for (long k = 0, n = count(list); k < n; ++k) {
    char tag[64];
    // The buffer takes 63 bytes and the terminator; a longer tag makes the call return 0 and is
    // skipped, not cut. The array owns its elements, so they aren't released one by one.
    if (getText(at(list, k), tag, sizeof tag, kCfUtf8) != 0) tags.emplace_back(tag);
  }
  release(list);
  return tags;
}

}  // namespace dth
