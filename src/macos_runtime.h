// The Objective-C runtime, AppKit, CoreFoundation and LaunchServices as the macOS app uses
// them: tables of plain function pointers. The program loads them at run time
// (loadObjcRuntime, loadLaunchServices), so its load commands stay libSystem alone; tests
// fill the same tables with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/error.h"

namespace dth {

// BOOL as the runtime defines it: bool on arm64, signed char on x86_64. A slot that passes
// or returns one must use this type, or the two architectures disagree on the value.
#if defined(__aarch64__) || defined(__arm64__)
using ObjcBool = bool;
inline constexpr const char* kObjcBoolType = "B";  // its type encoding
#else
using ObjcBool = signed char;
inline constexpr const char* kObjcBoolType = "c";
#endif

using ObjcId = void*;        // id, and Class
using ObjcSel = void*;       // SEL
using ObjcImp = void (*)();  // IMP: a method's function, cast from its exact prototype

// NSRect: four doubles, passed by value (never returned: that would need objc_msgSend_stret
// on x86_64).
struct ObjcRect {
  double x, y, width, height;
};

// objc_msgSend is a trampoline that takes whatever the method takes: each slot below is that
// one symbol at one exact, non-variadic prototype, and a call uses the slot of its method's.
struct ObjcRuntime {
  ObjcId (*getClass)(const char* name);       // objc_getClass
  ObjcSel (*registerName)(const char* name);  // sel_registerName
  ObjcId (*allocateClassPair)(ObjcId superclass, const char* name, std::size_t extraBytes);
  ObjcBool (*addMethod)(ObjcId cls, ObjcSel name, ObjcImp imp, const char* types);
  void (*registerClassPair)(ObjcId cls);
  void* (*poolPush)();          // objc_autoreleasePoolPush
  void (*poolPop)(void* pool);  // objc_autoreleasePoolPop

  ObjcId (*send)(ObjcId, ObjcSel);                      // alloc, init, sharedApplication
  void (*sendVoid)(ObjcId, ObjcSel);                    // run
  void (*sendObject)(ObjcId, ObjcSel, ObjcId);          // setDelegate:, terminate:
  ObjcBool (*sendBool)(ObjcId, ObjcSel);                // isFileURL
  const char* (*sendText)(ObjcId, ObjcSel);             // UTF8String, fileSystemRepresentation
  unsigned long (*sendCount)(ObjcId, ObjcSel);          // count (NSUInteger)
  ObjcId (*sendIndex)(ObjcId, ObjcSel, unsigned long);  // objectAtIndex:
  // setEventHandler:andSelector:forEventClass:andEventID: (two FourCharCodes)
  void (*sendHandler)(ObjcId, ObjcSel, ObjcId, ObjcSel, std::uint32_t, std::uint32_t);
  long (*sendInteger)(ObjcId, ObjcSel);                  // runModal, indexOfSelectedItem
  void (*sendSetInteger)(ObjcId, ObjcSel, long);         // setAlertStyle:, selectItemAtIndex:
  void (*sendSetBool)(ObjcId, ObjcSel, ObjcBool);        // activateIgnoringOtherApps:
  ObjcBool (*sendRespondsTo)(ObjcId, ObjcSel, ObjcSel);  // respondsToSelector:
  ObjcId (*sendWithText)(ObjcId, ObjcSel, const char*);  // stringWithUTF8String:
  ObjcId (*sendForObject)(ObjcId, ObjcSel, ObjcId);      // addButtonWithTitle:, URLFor…
  // performSelector:withObject:afterDelay:
  void (*sendPerform)(ObjcId, ObjcSel, ObjcSel, ObjcId, double);
  // cancelPreviousPerformRequestsWithTarget:selector:object: (to the NSObject class)
  void (*sendCancelPerform)(ObjcId, ObjcSel, ObjcId, ObjcSel, ObjcId);
  ObjcId (*sendWithFrame)(ObjcId, ObjcSel, ObjcRect, ObjcBool);  // initWithFrame:pullsDown:
  // addItemWithTitle:action:keyEquivalent:
  ObjcId (*sendMenuItem)(ObjcId, ObjcSel, ObjcId, ObjcSel, ObjcId);
  // requestAuthorizationWithOptions:completionHandler: (a block is an object)
  void (*sendOptionsBlock)(ObjcId, ObjcSel, unsigned long, ObjcId);
  void (*sendObjects)(ObjcId, ObjcSel, ObjcId, ObjcId);          // addNotificationRequest:withComp…
  ObjcId (*sendMake3)(ObjcId, ObjcSel, ObjcId, ObjcId, ObjcId);  // requestWithIdentifier:…
  // _NSConcreteGlobalBlock: the class of a block that captures nothing; null without it.
  const void* globalBlockClass;
};

// libobjc and AppKit from the system's fixed paths, and UserNotifications when it is there.
// Fails with "load PATH: REASON" or "find SYMBOL in PATH: REASON", as on any system that is
// not macOS.
Result<ObjcRuntime> loadObjcRuntime();
using ObjcLoader = std::function<Result<ObjcRuntime>()>;

using CfString = const void*;  // CFStringRef

inline constexpr std::uint32_t kCfUtf8 = 0x08000100;      // kCFStringEncodingUTF8
inline constexpr std::uint32_t kLsRolesAll = 0xFFFFFFFF;  // kLSRolesAll

struct LaunchServicesApi {
  // CFStringCreateWithCString (allocator: null for the default)
  CfString (*createString)(const void* allocator, const char* text, std::uint32_t encoding);
  // CFStringGetCString; a Boolean, nonzero when the text fitted
  unsigned char (*getText)(CfString s, char* buffer, long size, std::uint32_t encoding);
  void (*release)(const void* object);  // CFRelease
  // LSSetDefaultHandlerForURLScheme, LSSetDefaultRoleHandlerForContentType: an OSStatus
  std::int32_t (*setSchemeHandler)(CfString scheme, CfString bundleId);
  std::int32_t (*setTypeHandler)(CfString contentType, std::uint32_t roles, CfString bundleId);
  // LSCopyDefaultHandlerForURLScheme, LSCopyDefaultRoleHandlerForContentType: an identifier
  // the caller releases, or null when nothing handles it
  CfString (*copySchemeHandler)(CfString scheme);
  CfString (*copyTypeHandler)(CfString contentType, std::uint32_t roles);
};

// CoreFoundation and CoreServices from the system's fixed paths; errors as loadObjcRuntime's.
Result<LaunchServicesApi> loadLaunchServices();

// The user's preferred languages, most preferred first, as BCP 47 tags ("de-DE",
// "zh-Hans-CN"), from CoreFoundation (CFLocaleCopyPreferredLanguages); none where it cannot
// be loaded.
std::vector<std::string> preferredLanguages();

}  // namespace dth
